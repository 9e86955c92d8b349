#include "views/widgets/key_names.h"

#include <QCoreApplication>

const QStringList& KeyNames::modifiers() {
    static const QStringList names = {QStringLiteral("Ctrl"), QStringLiteral("Shift"),
                                      QStringLiteral("Alt"), QStringLiteral("Cmd")};
    return names;
}

const QStringList& KeyNames::named_keys() {
    static const QStringList names = [] {
        QStringList out = modifiers();
        out << QStringLiteral("Enter") << QStringLiteral("Esc") << QStringLiteral("Tab")
            << QStringLiteral("Space") << QStringLiteral("Backspace") << QStringLiteral("Delete")
            << QStringLiteral("Insert") << QStringLiteral("Home") << QStringLiteral("End")
            << QStringLiteral("PageUp") << QStringLiteral("PageDown") << QStringLiteral("Left")
            << QStringLiteral("Right") << QStringLiteral("Up") << QStringLiteral("Down");
        for (int n = 1; n <= 20; ++n)
            out << QStringLiteral("F%1").arg(n);
        out << QStringLiteral("Play") << QStringLiteral("Mute") << QStringLiteral("VolUp")
            << QStringLiteral("VolDown") << QStringLiteral("NumLock") << QStringLiteral("CapsLock")
            << QStringLiteral("ScrollLock") << QStringLiteral("Menu") << QStringLiteral("Print")
            << QStringLiteral("Pause");
        return out;
    }();
    return names;
}

const QStringList& KeyNames::aliases() {
    static const QStringList names = {QStringLiteral("PrintScreen")};
    return names;
}

bool KeyNames::is_modifier(const QString& name) {
    return modifiers().contains(name.trimmed(), Qt::CaseInsensitive);
}

bool KeyNames::is_known(const QString& name) {
    const QString key = name.trimmed();
    if (key.size() == 1)
        return key != QLatin1String("+") && !key.at(0).isSpace();
    return named_keys().contains(key, Qt::CaseInsensitive) ||
           aliases().contains(key, Qt::CaseInsensitive);
}

QString KeyNames::canonical(const QString& name) {
    const QString key = name.trimmed();
    for (const QStringList* list : {&named_keys(), &aliases()}) {
        for (const QString& known : *list) {
            if (known.compare(key, Qt::CaseInsensitive) == 0)
                return known;
        }
    }
    if (key.size() == 1 && key.at(0).isLetter())
        return key.toUpper();
    return key;
}

QStringList KeyNames::split(const QString& combination) {
    QStringList out;
    for (const QString& piece : combination.split(QLatin1Char('+'))) {
        const QString key = piece.trimmed();
        if (!key.isEmpty())
            out.append(key);
    }
    return out;
}

QString KeyNames::combination_error(const QString& combination) {
    const QStringList keys = split(combination);
    if (keys.isEmpty())
        return QCoreApplication::translate("KeyNames", "Enter a key combination, for example "
                                                       "Ctrl+Shift+C.");
    for (const QString& key : keys) {
        if (!is_known(key))
            return QCoreApplication::translate("KeyNames",
                                               "\"%1\" is not a key name. Pick the keys with the "
                                               "keyboard button to see the names that work.")
                .arg(key);
    }
    return QString();
}
