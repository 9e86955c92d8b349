#pragma once

#include "hostmodels_export.h"
#include "models/action.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <optional>

// One programmable button of a profile. A plain value: copying a Button copies its actions too.
class HOSTMODELS_EXPORT Button {
public:
    static inline const QString SINGLE_CLICK = QStringLiteral("SINGLE_CLICK");

    int global_id = 0;
    QString name;
    // None or empty for no icon; ":/..." for a built-in resource; otherwise a file path written
    // with "/".
    std::optional<QString> icon;
    bool is_active = false;
    QMap<QString, Action> actions;

    Button() = default;
    explicit Button(int id) : global_id(id) {}

    bool has_icon() const { return icon.has_value() && !icon->isEmpty(); }
    // A name, an icon or an action of some type. A button with none of them does nothing and
    // shows nothing, so the window draws it as an empty slot, in use or not.
    bool has_content() const;

    bool operator==(const Button& other) const;

    // {"global_id": n, "name": ..., "icon": text or null, "is_active": bool,
    //  "actions": {trigger: stored action}}
    JsonObject to_dict() const;
    // Throws ValueError for content of the wrong kind.
    static Button from_dict(const JsonObject& data);
};

Q_DECLARE_METATYPE(Button)
