// The number field of a device line ("button_pressed:N", "button_N"): any text gives a number or
// a ValueError; the decimal text is canonical and the int, when there is one, is that number.
#include "utils/device_number.h"
#include "fuzz_support.h"
#include "utils/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DeviceNumber number;
    try {
        number = parse_device_number(QString::fromUtf8(fuzz::bytes_of(data, size)));
    } catch (const ValueError&) {
        return 0;
    }
    const QString& d = number.decimal;
    const qsizetype first = d.startsWith(u'-') ? 1 : 0;
    fuzz::require(d == QLatin1String("0") || (d.size() > first && d[first] != u'0'),
                  "no leading zeros, no bare sign");
    for (qsizetype i = first; i < d.size(); ++i)
        fuzz::require(d[i] >= u'0' && d[i] <= u'9', "decimal digits only");
    if (number.value)
        fuzz::require(QString::number(*number.value) == d, "the int is the decimal number");
    else
        fuzz::require(d.size() - first >= 10, "every number with fewer than ten digits is an int");
    return 0;
}
