// The hardware-id text made from what the system says of a USB port (ids, serial number,
// interface location): always one line, at most one '.', the interface only when well formed.
#include "fuzz_support.h"
#include "platform/serial_port_listing.h"

#include <QRegularExpression>

namespace {

bool is_location(const QString& text) {
    // "<digits>.<digits>" as the whole text, checked without a pattern.
    const qsizetype dot = text.indexOf(u'.');
    if (dot <= 0 || dot == text.size() - 1)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i != dot && !(text[i] >= u'0' && text[i] <= u'9'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    // Byte 0 says which ids the system gave, bytes 1-4 are the ids, the rest is the serial
    // number and the interface location separated by the first zero byte.
    const std::optional<quint16> vendor =
        data[0] & 1 ? std::optional<quint16>(quint16(data[1] << 8 | data[2])) : std::nullopt;
    const std::optional<quint16> product =
        data[0] & 2 ? std::optional<quint16>(quint16(data[3] << 8 | data[4])) : std::nullopt;
    const QByteArray rest = fuzz::bytes_of(data + 5, size - 5);
    const qsizetype zero = rest.indexOf('\0');
    const QString serial = QString::fromUtf8(zero < 0 ? rest : rest.left(zero));
    const QString location = zero < 0 ? QString() : QString::fromUtf8(rest.mid(zero + 1));

    const QString hwid = make_usb_hwid(vendor, product, serial, location);
    if (!vendor || !product) {
        fuzz::require(hwid == QLatin1String("n/a"), "no ids give n/a");
        return 0;
    }
    static const QRegularExpression head(QStringLiteral("\\AUSB VID:PID=[0-9A-F]{4}:[0-9A-F]{4}"));
    fuzz::require(head.match(hwid).hasMatch(), "the ids come first in upper-case hexadecimal");
    for (const QChar c : hwid)
        fuzz::require(c >= u' ' && c != u'\x7f', "one line of printable text");
    fuzz::require(hwid.count(u'.') <= 1, "at most one '.'");
    fuzz::require(hwid.endsWith(QStringLiteral(" LOCATION=:") + location) == is_location(location),
                  "the interface is written exactly when it is well formed");
    return 0;
}
