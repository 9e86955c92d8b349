#pragma once

#include "hostcore_export.h"

#include <QMetaType>
#include <QObject>
#include <QString>

enum class Edition { PRO, COMMUNITY };

// Text value of an edition ("pro", "community"), for logs.
HOSTCORE_EXPORT QString edition_value(Edition edition);

// The session state: which edition of the device is attached. Until a handshake says otherwise
// the session is Community, the edition that needs nothing from the device.
class HOSTCORE_EXPORT SessionService : public QObject {
    Q_OBJECT
public:
    static constexpr Edition DEFAULT_EDITION = Edition::COMMUNITY;

    explicit SessionService(QObject* parent = nullptr);

    Edition get_current_edition() const { return m_edition; }
    bool is_pro() const { return m_edition == Edition::PRO; }
    // Emits edition_changed when the edition actually changes.
    void set_edition(Edition edition);
    void reset_to_default();

Q_SIGNALS:
    void edition_changed(Edition edition);

private:
    Edition m_edition = DEFAULT_EDITION;
};

Q_DECLARE_METATYPE(Edition)
