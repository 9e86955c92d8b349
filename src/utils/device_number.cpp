#include "utils/device_number.h"

#include "utils/errors.h"

#include <limits>

DeviceNumber parse_device_number(const QString& field) {
    const QString text = field.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        throw ValueError(QStringLiteral("no es un número entero: '%1'").arg(field));
    QString digits;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw ValueError(QStringLiteral("no es un número entero: '%1'").arg(field));
        if (!digits.isEmpty() || c != QLatin1Char('0'))
            digits += c;
    }
    if (digits.isEmpty())
        return {0, QStringLiteral("0")};
    DeviceNumber number;
    number.decimal = negative ? QLatin1Char('-') + digits : digits;
    // Ten digits or fewer cannot overflow a 64-bit value; beyond that no int is meant.
    if (digits.size() <= 10) {
        const qint64 magnitude = digits.toLongLong();
        const qint64 value = negative ? -magnitude : magnitude;
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            number.value = int(value);
    }
    return number;
}
