#pragma once

#include "hostmodels_export.h"
#include "models/button.h"

#include <map>
#include <QString>
#include <QStringList>

// One named profile: five spaces of nine buttons, all 45 held so that every id the window offers
// can be looked up.
class HOSTMODELS_EXPORT Profile {
public:
    static constexpr int SPACE_COUNT = 5;
    static constexpr int BUTTONS_PER_SPACE = 9;
    static constexpr int BUTTON_COUNT = SPACE_COUNT * BUTTONS_PER_SPACE;

    QString name;
    // A node-based map without copy-on-write: references to buttons stay valid while the
    // profile lives, which the profile store relies on when it hands buttons out.
    std::map<int, Button> buttons;
    int active_space = 0;
    QStringList space_names;

    Profile();
    explicit Profile(const QString& profile_name);

    static QStringList default_space_names();

    bool operator==(const Profile& other) const;

    // {"name": ..., "active_space": n, "space_names": [five texts],
    //  "buttons": {"<id>": button, ...}}
    JsonObject to_dict() const;
    // Restores what to_dict wrote. Missing buttons are filled in with defaults, the space names
    // are kept at exactly five and the active space within 0-4. Content of the wrong kind throws
    // ValueError.
    static Profile from_dict(const JsonValue& data);
};
