#include "utils/constants.h"

int HANDSHAKE_TIMEOUT_MS = 2000;
int HEARTBEAT_INTERVAL_MS = 3000;
int ONBOARD_CONFIG_TIMEOUT_MS = 5000;
int RECONNECT_DELAY_MS = 3000;
int PORT_OPEN_SETTLE_MS = 2000;
int EXPECTED_BUTTONS_PER_LAYER = 11;
QString UPDATE_HOST;
QByteArray UPDATE_PUBLIC_KEY;

const QList<BoardHwidEntry>& BOARD_HWID_MAP() {
    static const QList<BoardHwidEntry> map = {
        // Genuine and clone Mega 2560 boards.
        {{QStringLiteral("2341:0042"), QStringLiteral("2341:0010"), QStringLiteral("2A03:0042"),
          QStringLiteral("2A03:0010")},
         QStringLiteral("arduino:avr:mega")},
        // Genuine and clone Uno boards.
        {{QStringLiteral("2341:0043"), QStringLiteral("2341:0001"), QStringLiteral("2A03:0043"),
          QStringLiteral("2341:0243")},
         QStringLiteral("arduino:avr:uno")},
        // Nano boards and their usual USB-serial bridges (CH340, FTDI).
        {{QStringLiteral("1A86:7523"), QStringLiteral("0403:6001"), QStringLiteral("2341:0058")},
         QStringLiteral("arduino:avr:nano")},
    };
    return map;
}

const QHash<QString, QString>& HID_KEY_MAP() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m = {
            {QStringLiteral("ctrl"), QStringLiteral("KEY_LEFT_CTRL")},
            {QStringLiteral("control"), QStringLiteral("KEY_LEFT_CTRL")},
            {QStringLiteral("shift"), QStringLiteral("KEY_LEFT_SHIFT")},
            {QStringLiteral("alt"), QStringLiteral("KEY_LEFT_ALT")},
            {QStringLiteral("altgr"), QStringLiteral("KEY_RIGHT_ALT")},
            {QStringLiteral("win"), QStringLiteral("KEY_LEFT_GUI")},
            {QStringLiteral("cmd"), QStringLiteral("KEY_LEFT_GUI")},
            {QStringLiteral("enter"), QStringLiteral("KEY_RETURN")},
            {QStringLiteral("return"), QStringLiteral("KEY_RETURN")},
            {QStringLiteral("esc"), QStringLiteral("KEY_ESC")},
            {QStringLiteral("escape"), QStringLiteral("KEY_ESC")},
            {QStringLiteral("tab"), QStringLiteral("KEY_TAB")},
            {QStringLiteral("space"), QStringLiteral("KEY_SPACE")},
            {QStringLiteral("backspace"), QStringLiteral("KEY_BACKSPACE")},
            {QStringLiteral("delete"), QStringLiteral("KEY_DELETE")},
            {QStringLiteral("del"), QStringLiteral("KEY_DELETE")},
            {QStringLiteral("insert"), QStringLiteral("KEY_INSERT")},
            {QStringLiteral("home"), QStringLiteral("KEY_HOME")},
            {QStringLiteral("end"), QStringLiteral("KEY_END")},
            {QStringLiteral("pageup"), QStringLiteral("KEY_PAGE_UP")},
            {QStringLiteral("pagedown"), QStringLiteral("KEY_PAGE_DOWN")},
            {QStringLiteral("up"), QStringLiteral("KEY_UP_ARROW")},
            {QStringLiteral("down"), QStringLiteral("KEY_DOWN_ARROW")},
            {QStringLiteral("left"), QStringLiteral("KEY_LEFT_ARROW")},
            {QStringLiteral("right"), QStringLiteral("KEY_RIGHT_ARROW")},
            {QStringLiteral("capslock"), QStringLiteral("KEY_CAPS_LOCK")},
            {QStringLiteral("print"), QStringLiteral("KEY_PRINT_SCREEN")},
            {QStringLiteral("printscreen"), QStringLiteral("KEY_PRINT_SCREEN")},
            {QStringLiteral("pause"), QStringLiteral("KEY_PAUSE")},
            {QStringLiteral("menu"), QStringLiteral("KEY_MENU")},
        };
        for (int i = 1; i <= 24; ++i)
            m.insert(QStringLiteral("f%1").arg(i), QStringLiteral("KEY_F%1").arg(i));
        for (char c = 'a'; c <= 'z'; ++c)
            m.insert(QString(QChar(c)), QStringLiteral("KEY_") + QChar(c).toUpper());
        for (char c = '0'; c <= '9'; ++c)
            m.insert(QString(QChar(c)), QStringLiteral("KEY_") + QChar(c));
        return m;
    }();
    return map;
}
