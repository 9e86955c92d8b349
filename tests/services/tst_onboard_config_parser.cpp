// OnboardConfigParser: layers in document order, both layer forms, padding and truncation, bad
// layers and entries with their log lines, the fatal path, and the entries marked unreadable.

#include "services/onboard_config_parser.h"
#include "support/log_capture.h"
#include "support/onboard_helpers.h"
#include "utils/constants.h"

#include <QTest>

namespace {

// Log lines are captured per category, so messages from other categories do not count against a
// row's expected log.
const QString kCategory = QStringLiteral("velmora.services.onboard_config_parser");
// Start of the first log line of a refused document. The fatal rows append the parser's own
// description to it.
const QString kFatal =
    QStringLiteral("Error fatal al parsear el JSON de configuración del dispositivo: ");

// "L:B TYPE {params}": the action expected at layer L, button B.
struct Expected {
    int layer;
    int button;
    Action action;
};
// Splits a row text at its blanks. Only the first two sections are cut off, so blanks inside the
// JSON parameters survive: "2:1 NONE" gives layer 2, button 1 and "{}", while everything after the
// type in "0:0 WRITE_TEXT {...}" is the parameters.
Expected expected_of(const QString& entry_text) {
    const QString position = entry_text.section(' ', 0, 0);
    const QString type = entry_text.section(' ', 1, 1);
    const QString params = entry_text.section(' ', 2);
    // The type word must name an ActionType, because the lookup result is dereferenced directly.
    // The UTF-8 temporary lives until the return statement ends, so the pointer stays valid for
    // action_of.
    return {position.section(':', 0, 0).toInt(), position.section(':', 1, 1).toInt(),
            action_of(*enum_from_name<ActionType>(type),
                      params.isEmpty() ? "{}" : params.toUtf8().constData())};
}

// Builds a JSON array of n copies, for instance [x,x,x] for n = 3. A caller can chop the closing
// bracket and append further entries by hand.
QString repeated(const QString& entry, int n) {
    QStringList entries;
    for (int i = 0; i < n; ++i)
        entries.append(entry);
    return QLatin1Char('[') + entries.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

// Each test is a pair: the _data slot fills a table and the slot of the same name runs once per
// row. The first pair checks the result with its log, the second the separate not_read list.
class TestOnboardConfigParser : public QObject {
    Q_OBJECT
private slots:
    // The rows spell out the number 11, as in "0:10 NONE" for the last button. If the constant
    // changes, this check fails first and Qt Test skips the rows instead of reporting many
    // confusing failures.
    void initTestCase() { QCOMPARE(EXPECTED_BUTTONS_PER_LAYER, 11); }
    void parses_the_table_data();
    void parses_the_table();
    void marks_the_layers_it_cannot_place_data();
    void marks_the_layers_it_cannot_place();
};

void TestOnboardConfigParser::parses_the_table_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QList<int>>("layers");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("logs");       // in order; a trailing "*" matches a prefix
    QTest::addColumn<QStringList>("unreadable"); // "L:B"

    // Row for a document that parses. Omitted arguments mean no actions to check, but also that no
    // log line and no unreadable mark may appear.
    const auto row = [](const char* name, const QString& json, QList<int> layers,
                        QStringList actions = {}, QStringList logs = {},
                        QStringList unreadable = {}) {
        QTest::newRow(name) << json << true << layers << actions << logs << unreadable;
    };
    // Row for a document refused as a whole: no config, and exactly two log lines, the reason
    // first and then the raw text.
    const auto fatal = [](const char* name, const QString& json, const QString& description) {
        QTest::newRow(name) << json << false << QList<int>{} << QStringList{}
                            << QStringList{kFatal + description,
                                           QStringLiteral("JSON problemático: ") + json}
                            << QStringList{};
    };

    // The expected layer order 2, 0, 1 is that of the text, not of the numbers. A null entry
    // becomes NONE without a log line or a mark.
    row("layers in document order",
        R"({"2": [{"type": "KEYS", "data": ["KEY_A", "KEY_B"]}], "0": [], "1": [null]})", {2, 0, 1},
        {R"(2:0 KEYSTROKE {"keys": "KEY_A+KEY_B"})", "2:1 NONE", "0:10 NONE"});
    row("empty object", "{}", {});
    // Keys are read as numbers, so " 3 " gives 3 and "+4" gives 4. A negative layer is kept.
    row("layer keys with blanks and a sign", R"({" 3 ": [], "-1": [], "+4": []})", {3, -1, 4});
    // A key that is no number costs only its own layer; layer 1 is still parsed.
    row("layer key that is a word", R"({"abc": [], "1": []})", {1}, {},
        {"Clave de capa inválida: abc. Ignorando."});
    // Three entries fill buttons 0 to 2 and NONE fills 3 to 10. Checking 3 and 10 covers both ends
    // of the padding.
    row("three entries padded",
        R"({"0": [{"type": "TEXT", "data": "a"}, {"type": "CC", "data": "MEDIA_MUTE"},
                  {"type": "MOUSE_MOVE", "data": [10, -5, 0]}]})",
        {0},
        {R"(0:0 WRITE_TEXT {"text": "a"})",
         R"(0:1 MEDIA_CONTROL {"control": "@MediaControl_HID.MUTE"})",
         R"(0:2 MOUSE_MOVE {"x": 10, "y": -5, "wheel": 0})", "0:3 NONE", "0:10 NONE"});
    // Chopping the bracket lets two more entries follow the 11 texts, 13 in all. Both extras would
    // log an error if decoded, so the single truncation line proves they were dropped first.
    row("surplus entries are never decoded",
        QStringLiteral(R"({"0": %1})")
            .arg(repeated(R"({"type": "TEXT", "data": "t"})", 11).chopped(1) +
                 R"(, 5, {"type": "KEYS", "data": [1]}])"),
        {0}, {R"(0:10 WRITE_TEXT {"text": "t"})"}, {"Capa 0 tiene más de 11 acciones. Truncando."});
    // Buttons are sorted by key number and then placed by position, so key 5 lands on button 1,
    // right after key 0. The key "word" is skipped without a log line.
    row("layer object ordered by number",
        R"({"0": {"5": {"type": "TEXT", "data": "five"}, "word": null,
                  "0": {"type": "TEXT", "data": "zero"}}})",
        {0},
        {R"(0:0 WRITE_TEXT {"text": "zero"})", R"(0:1 WRITE_TEXT {"text": "five"})", "0:2 NONE"});
    // A layer that is neither list nor object still appears, filled with NONE. It is logged once
    // and adds nothing to the unreadable list.
    row("layer values of other kinds", R"({"0": null, "1": 7, "2": "x"})", {0, 1, 2},
        {"0:0 NONE", "1:10 NONE"},
        {"Formato de acciones desconocido: null", "Formato de acciones desconocido: number",
         "Formato de acciones desconocido: string"});
    // Each bad entry is logged, replaced by NONE and marked, and parsing goes on with the next
    // button.
    row("bad entries", R"({"0": ["x", 3, [1], {"type": "KEYS", "data": [1, "KEY_A"]}]})", {0},
        {"0:0 NONE", "0:3 NONE"},
        {"Error parseando acción en capa 0, botón 0: expected an object, found string",
         "Error parseando acción en capa 0, botón 1: expected an object, found number",
         "Error parseando acción en capa 0, botón 2: expected an object, found array",
         "Error parseando acción en capa 0, botón 3: sequence item: expected str instance, 1 "
         "found"},
        {"0:0", "0:1", "0:2", "0:3"});
    // Unknown types and tokens are marked but not logged. Type matching is case-sensitive, so
    // "keys" is marked, whereas an explicit NONE and an empty object are not.
    row("words and tokens the host does not know",
        R"({"0": [{"type": "FUTURE", "data": 1}, {"type": "CC", "data": "MEDIA_X"},
                  {"type": "NONE"}, {}, {"type": "keys"}]})",
        {0}, {"0:0 NONE", "0:1 NONE", "0:2 NONE", "0:3 NONE", "0:4 NONE"}, {},
        {"0:0", "0:1", "0:4"});
    // "00" is layer 0 again: it takes over the contents but keeps the first position in the order.
    // The mark left by FUTURE must go with the replaced entries, hence the empty unreadable list.
    row("a layer met again replaces the first",
        R"({"0": [{"type": "FUTURE"}], "1": [], "00": [{"type": "TEXT", "data": "b"}],
            "1": [{"type": "TEXT", "data": "c"}]})",
        {0, 1}, {R"(0:0 WRITE_TEXT {"text": "b"})", R"(1:0 WRITE_TEXT {"text": "c"})"});

    fatal("empty text", QString(), "Expecting value: line 1 column 1 (char 0)");
    // The text is seven characters long, so the missing value is reported at offset 7, which is
    // column 8.
    fatal("not JSON", "{\"0\": [", "Expecting value: line 1 column 8 (char 7)");
    fatal("top-level array", "[[]]", "expected an object at the top level, found array");
    fatal("top-level text", "\"x\"", "expected an object at the top level, found string");
    // Repeated layer numbers replace one another, but two button keys with the same number refuse
    // the whole document.
    fatal("button keys naming one number", R"({"0": {"0": null, "00": {"type": "TEXT"}}})",
          "the keys '0' and '00' name the same button");
    // Six characters precede the first bracket, so offset 517 is the 512th bracket, or level 513
    // counting the object. The row is written out because the fatal helper would demand the full
    // JSON in the second log line.
    QTest::newRow("nested too deeply")
        << QStringLiteral(R"({"0": %1%2})").arg(QString(600, '['), QString(600, ']')) << false
        << QList<int>{} << QStringList{}
        << QStringList{kFatal + "Nesting too deep: line 1 column 518 (char 517)",
                       "JSON problemático: *"}
        << QStringList{};
}

void TestOnboardConfigParser::parses_the_table() {
    QFETCH(QString, json);
    QFETCH(bool, readable);
    QFETCH(QList<int>, layers);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, logs);
    QFETCH(QStringList, unreadable);

    // The capture must exist before the parser runs, or its messages are missed.
    LogCapture capture;
    const std::optional<OnboardConfig> config = OnboardConfigParser().parse(json);

    const QStringList seen = capture.messages(kCategory);
    // Comparing the sizes first keeps seen[i] in range below, since a failed QCOMPARE leaves the
    // function.
    QCOMPARE(seen.size(), logs.size());
    for (qsizetype i = 0; i < logs.size(); ++i) {
        if (logs[i].endsWith('*'))
            QVERIFY2(seen[i].startsWith(logs[i].chopped(1)), qPrintable(seen[i]));
        else
            QCOMPARE(seen[i], logs[i]);
    }
    QCOMPARE(config.has_value(), readable);
    if (!config)
        return;
    QCOMPARE(config->keys(), layers);
    // Checks each layer, also those without a listed action: its buttons must be exactly 0 to 10,
    // in order.
    for (const auto& [layer, buttons] : *config) {
        QList<int> numbers;
        for (int b = 0; b < EXPECTED_BUTTONS_PER_LAYER; ++b)
            numbers.append(b);
        QCOMPARE(buttons.keys(), numbers);
    }
    for (const QString& entry_text : actions) {
        const Expected e = expected_of(entry_text);
        // A row may list actions only for layers it expects, because the layer lookup is
        // dereferenced before any check.
        const Action* action = config->find(e.layer)->find(e.button);
        QVERIFY2(action, qPrintable(entry_text));
        QVERIFY2(*action == e.action, qPrintable(entry_text + " got " + action->to_string()));
    }
    QStringList marked;
    for (const UnreadableEntry& entry : config->unreadable)
        marked.append(QStringLiteral("%1:%2").arg(entry.layer).arg(entry.button));
    QCOMPARE(marked, unreadable);
}

void TestOnboardConfigParser::marks_the_layers_it_cannot_place_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("reason"); // for every button of layer 1; empty: no mark at all
    QTest::newRow("list") << R"({"0": [], "1": [null]})" << QString();
    QTest::newRow("keyed in order") << R"({"0": [], "1": {"0": null, "1": null}})" << QString();
    // The gap matters here: button 0 would be placed correctly, yet the entire layer is reported,
    // because the keys do not run 0, 1.
    QTest::newRow("keyed 0 and 5")
        << R"({"0": [], "1": {"0": null, "5": null}})"
        << "the layer's buttons are not keyed 0, 1, 2 and so on in order";
    QTest::newRow("a number") << R"({"0": [], "1": 7})"
                              << "the layer came as number, not as a list of buttons";
}

void TestOnboardConfigParser::marks_the_layers_it_cannot_place() {
    QFETCH(QString, json);
    QFETCH(QString, reason);
    const OnboardConfig config = OnboardConfigParser().parse(json).value();
    QList<NotReadEntry> expected;
    // With a reason, all 11 buttons of layer 1 are expected, in ascending order and with the same
    // text. Layer 0 must never show up.
    if (!reason.isEmpty()) {
        for (int b = 0; b < EXPECTED_BUTTONS_PER_LAYER; ++b)
            expected.append({1, b, reason});
    }
    QCOMPARE(config.not_read, expected);
    // The two lists are independent: a layer that cannot be placed adds no unreadable entries.
    QVERIFY(config.unreadable.isEmpty());
}

QTEST_GUILESS_MAIN(TestOnboardConfigParser)
#include "tst_onboard_config_parser.moc"
