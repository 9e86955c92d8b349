#include "platform/keyboard_injector.h"

#include "platform/desktop_error.h"

#include <QList>

namespace platform {

InjectKey InjectKey::character(const QString& text) {
    const QList<uint> cps = text.toUcs4();
    if (cps.size() != 1)
        throw DesktopError(QStringLiteral("unknown key: '%1'").arg(text));
    return InjectKey(char32_t(cps.first()));
}

QString InjectKey::text() const {
    if (is_named())
        return named_key_text(named());
    const char32_t cp = code_point();
    return QString::fromUcs4(&cp, 1);
}

KeyboardInjector::~KeyboardInjector() = default;

} // namespace platform
