#include "services/session_service.h"

QString edition_value(Edition edition) {
    return edition == Edition::PRO ? QStringLiteral("pro") : QStringLiteral("community");
}

SessionService::SessionService(QObject* parent) : QObject(parent) {
    qRegisterMetaType<Edition>("Edition");
}

void SessionService::set_edition(Edition edition) {
    if (edition == m_edition)
        return;
    m_edition = edition;
    Q_EMIT edition_changed(edition);
}

void SessionService::reset_to_default() {
    set_edition(DEFAULT_EDITION);
}
