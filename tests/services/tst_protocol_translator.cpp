// ProtocolTranslator: each action type's command line, key tokens, the layer object, what yields
// no line, what fails, and line breaks that must never reach the device.

#include "services/protocol_translator.h"
#include "support/log_capture.h"
#include "support/onboard_helpers.h"
#include "utils/errors.h"

#include <QTest>

namespace {
const QString kCategory = QStringLiteral("velmora.services.protocol_translator");
// Stands for an empty optional, so that "no line" fits into the same text column as the real
// lines.
const QString kNoLine = QStringLiteral("<no line>");
} // namespace

// The three pairs separate the possible outcomes: a line or deliberately none, an exception, and a
// line that had to be altered and is therefore logged.
class TestProtocolTranslator : public QObject {
    Q_OBJECT
private slots:
    void translates_each_entry_data();
    void translates_each_entry();
    void malformed_parameters_fail_towards_the_caller_data();
    void malformed_parameters_fail_towards_the_caller();
    void line_breaks_become_blanks_with_a_warning_data();
    void line_breaks_become_blanks_with_a_warning();
};

void TestProtocolTranslator::translates_each_entry_data() {
    QTest::addColumn<int>("layer");
    QTest::addColumn<int>("button");
    QTest::addColumn<ActionType>("type");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("expected");

    // The parameters stay JSON text in the table and become an Action only in the test slot, so a
    // row shows exactly what is translated.
    const auto row = [](const char* name, int layer, int button, ActionType type,
                        const char* params, const QString& expected) {
        QTest::newRow(name) << layer << button << type << QString::fromUtf8(params) << expected;
    };
    using T = ActionType;
    // NONE never reads its parameters.
    row("none", 0, 3, T::NONE, R"({"keys": 5, "text": ["x"]})", "DEL_MACRO:0:3");
    // The translator does no range check: layer -2 goes into the line as it is.
    row("negative numbers", -2, 10, T::NONE, "{}", "DEL_MACRO:-2:10");
    // Key tokens: the key table, one letter as its capital, longer names upper-cased whole.
    row("keys from the table", 1, 4, T::KEYSTROKE, R"({"keys": "Ctrl+Shift+c"})",
        "SET_MACRO:1:4:KEYS:KEY_LEFT_CTRL,KEY_LEFT_SHIFT,KEY_C");
    row("keys any case", 1, 4, T::KEYSTROKE, R"({"keys": "CTRL+F5"})",
        "SET_MACRO:1:4:KEYS:KEY_LEFT_CTRL,KEY_F5");
    // Only table hits gain the KEY_ prefix. "ñ" is merely capitalised, and KEY_MEDIA_X is already
    // upper case and passes unchanged.
    row("keys missing from the table", 1, 4, T::KEYSTROKE, R"({"keys": "ñ+KEY_MEDIA_X"})",
        "SET_MACRO:1:4:KEYS:Ñ,KEY_MEDIA_X");
    // Splitting "+a++b+" gives five pieces, three of them empty, so four commas must come out.
    row("keys empty pieces stay", 0, 0, T::KEYSTROKE, R"({"keys": "+a++b+"})",
        "SET_MACRO:0:0:KEYS:,KEY_A,,KEY_B,");
    // Pieces are not trimmed, so " ctrl " misses the table and is just upper-cased with its
    // blanks.
    row("keys blanks stay", 0, 0, T::KEYSTROKE, R"({"keys": " ctrl +x"})",
        "SET_MACRO:0:0:KEYS: CTRL ,KEY_X");
    // A keystroke without keys yields an empty optional, unlike the other types, which write a
    // NONE line for an empty value.
    row("keys absent", 0, 0, T::KEYSTROKE, "{}", kNoLine);
    row("keys empty", 0, 0, T::KEYSTROKE, R"({"keys": ""})", kNoLine);
    row("keys null", 0, 0, T::KEYSTROKE, R"({"keys": null})", kNoLine);
    // Text goes out as it is, colons included; empty gives the NONE store line.
    row("text", 2, 1, T::WRITE_TEXT, R"({"text": "a:b, c"})", "SET_MACRO:2:1:TEXT:a:b, c");
    row("text absent", 2, 1, T::WRITE_TEXT, "{}", "SET_MACRO:2:1:NONE:");
    row("text empty", 2, 1, T::WRITE_TEXT, R"({"text": ""})", "SET_MACRO:2:1:NONE:");
    // A number is accepted as text and written in decimal, whereas a number under "keys" throws.
    row("text number", 2, 1, T::WRITE_TEXT, R"({"text": 42})", "SET_MACRO:2:1:TEXT:42");
    // Token types: a member gives its value, a plain text itself, an empty value NONE.
    row("cc member", 0, 5, T::MEDIA_CONTROL, R"({"control": "@MediaControl_HID.VOLUME_UP"})",
        "SET_MACRO:0:5:CC:MEDIA_VOL_UP");
    // Plain text is passed on without a check against the known members.
    row("cc plain text", 0, 5, T::MEDIA_CONTROL, R"({"control": "MEDIA_X"})",
        "SET_MACRO:0:5:CC:MEDIA_X");
    row("cc absent", 0, 5, T::MEDIA_CONTROL, "{}", "SET_MACRO:0:5:NONE:");
    row("cc null", 0, 5, T::MEDIA_CONTROL, R"({"control": null})", "SET_MACRO:0:5:NONE:");
    row("mouse click member", 0, 6, T::MOUSE_CLICK, R"({"button": "@MouseButton.RIGHT"})",
        "SET_MACRO:0:6:MOUSE_CLICK:MOUSE_RIGHT");
    row("mouse click empty", 0, 6, T::MOUSE_CLICK, R"({"button": ""})", "SET_MACRO:0:6:NONE:");
    row("quantum member", 0, 7, T::QUANTUM, R"({"quantum_key": "@QuantumKey.BOOTLOADER"})",
        "SET_MACRO:0:7:QUANTUM:QK_BOOT");
    row("quantum absent", 0, 7, T::QUANTUM, "{}", "SET_MACRO:0:7:NONE:");
    // The layer object: exact JSON text, keys in this order.
    row("layer defaults", 0, 8, T::LAYER, "{}",
        R"(SET_MACRO:0:8:LAYER:{"action": "TO", "target": 0})");
    // The member again gives its value, and the target stays a JSON number without quotes.
    row("layer member", 3, 8, T::LAYER,
        R"({"layer_action": "@LayerActionType.MO", "layer_target": 2})",
        R"(SET_MACRO:3:8:LAYER:{"action": "MO", "target": 2})");
    row("layer plain values", 3, 8, T::LAYER, R"({"layer_action": "é\"", "layer_target": "2"})",
        R"(SET_MACRO:3:8:LAYER:{"action": "\u00e9\"", "target": "2"})");
    // Mouse move: three numbers, signs kept.
    row("mouse move defaults", 0, 9, T::MOUSE_MOVE, "{}", "SET_MACRO:0:9:MOUSE_MOVE:0,0,0");
    row("mouse move", 0, 9, T::MOUSE_MOVE, R"({"x": 10, "y": -5, "wheel": 1})",
        "SET_MACRO:0:9:MOUSE_MOVE:10,-5,1");
    // What the device cannot run is cleared there.
    for (const ActionType t :
         {T::OPEN_URL, T::RUN_PROGRAM, T::SYSTEM_COMMAND, T::SCREENSHOT, T::DELAY, T::MACRO})
        QTest::newRow(qPrintable(enum_name(t)))
            << 4 << 2 << t << QStringLiteral(R"({"url": "x"})") << QStringLiteral("DEL_MACRO:4:2");
}

void TestProtocolTranslator::translates_each_entry() {
    QFETCH(int, layer);
    QFETCH(int, button);
    QFETCH(ActionType, type);
    QFETCH(QString, params);
    QFETCH(QString, expected);
    LogCapture logs;
    const Action action = action_of(type, params.toUtf8().constData());
    const std::optional<QString> line =
        ProtocolTranslator().translate_action_to_set_macro(layer, button, action);
    // value_or folds an empty optional into the marker, so both outcomes share one comparison.
    QCOMPARE(line.value_or(kNoLine), expected);
    // None of these rows contains a line break, so the translator must stay silent, even for types
    // the device cannot run.
    QVERIFY(logs.messages(kCategory).isEmpty());
}

void TestProtocolTranslator::malformed_parameters_fail_towards_the_caller_data() {
    QTest::addColumn<ActionType>("type");
    QTest::addColumn<QString>("params");
    QTest::newRow("keys a number") << ActionType::KEYSTROKE << QStringLiteral(R"({"keys": 5})");
    QTest::newRow("keys a list") << ActionType::KEYSTROKE << QStringLiteral(R"({"keys": ["a"]})");
    // Token types accept an enum member, but "keys" has to be text, so the member is refused like
    // the number and the list.
    QTest::newRow("keys a member")
        << ActionType::KEYSTROKE << QStringLiteral(R"({"keys": "@MouseButton.LEFT"})");
}

// Translation errors must leave the translator as exceptions and not turn into an empty optional,
// which already means "nothing to send".
void TestProtocolTranslator::malformed_parameters_fail_towards_the_caller() {
    QFETCH(ActionType, type);
    QFETCH(QString, params);
    const Action action = action_of(type, params.toUtf8().constData());
    QVERIFY_THROWS_EXCEPTION(TypeError,
                             ProtocolTranslator().translate_action_to_set_macro(0, 0, action));
    // A layer target with no JSON form fails in the writer.
    Action layer(ActionType::LAYER, JsonObject{{"layer_target", qInf()}});
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             ProtocolTranslator().translate_action_to_set_macro(0, 0, layer));
}

void TestProtocolTranslator::line_breaks_become_blanks_with_a_warning_data() {
    QTest::addColumn<ActionType>("type");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("expected");
    // The JSON escapes become real breaks when the Action is built. Sent unchanged, the middle
    // part would reach the device as a DEL_MACRO command of its own. Each character is replaced
    // separately, so \r\n leaves two blanks.
    QTest::newRow("text") << ActionType::WRITE_TEXT
                          << QStringLiteral(R"({"text": "one\nDEL_MACRO:0:0\r\ntwo"})")
                          << QStringLiteral("SET_MACRO:1:2:TEXT:one DEL_MACRO:0:0  two");
    // The piece "a\n" has two characters, so the rule for single letters does not apply: it
    // becomes "A " without the KEY_ prefix, next to KEY_B.
    QTest::newRow("key token") << ActionType::KEYSTROKE << QStringLiteral(R"({"keys": "a\n+b"})")
                               << QStringLiteral("SET_MACRO:1:2:KEYS:A ,KEY_B");
    // A carriage return alone also counts as a line break.
    QTest::newRow("token value") << ActionType::MEDIA_CONTROL
                                 << QStringLiteral(R"({"control": "X\rY"})")
                                 << QStringLiteral("SET_MACRO:1:2:CC:X Y");
    // Text is accepted as a coordinate and inserted as it stands, so even a numeric field has to
    // be cleaned.
    QTest::newRow("mouse move value") << ActionType::MOUSE_MOVE << QStringLiteral(R"({"x": "1\n"})")
                                      << QStringLiteral("SET_MACRO:1:2:MOUSE_MOVE:1 ,0,0");
}

void TestProtocolTranslator::line_breaks_become_blanks_with_a_warning() {
    QFETCH(ActionType, type);
    QFETCH(QString, params);
    QFETCH(QString, expected);
    LogCapture logs;
    const Action action = action_of(type, params.toUtf8().constData());
    QCOMPARE(ProtocolTranslator().translate_action_to_set_macro(1, 2, action).value(), expected);
    // One warning covers the whole line, however many breaks it had: the first row has three and
    // still logs once.
    QCOMPARE(logs.messages(kCategory, QtWarningMsg),
             QStringList{QStringLiteral(
                 "Salto de línea sustituido por un espacio en la macro de la capa 1, botón 2.")});
}

QTEST_GUILESS_MAIN(TestProtocolTranslator)
#include "tst_protocol_translator.moc"
