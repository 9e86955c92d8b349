#include "models/action.h"
#include "support/onboard_helpers.h"
#include "utils/errors.h"
#include "utils/json_document.h"

#include <QTest>

namespace {

JsonObject object_of(const char* json) {
    return *json_parse(json).as_object();
}

} // namespace

class TestAction : public QObject {
    Q_OBJECT
private slots:
    void from_json_dict_data();
    void from_json_dict();
    void key_list_with_a_non_text_item_is_a_type_error();
    void stored_form_round_trip();
    void from_dict_falls_back_to_none_data();
    void from_dict_falls_back_to_none();
    void records_are_independent_values();
    void text_form();
};

void TestAction::from_json_dict_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<ActionType>("type");
    QTest::addColumn<QByteArray>("params");

    auto row = [](const char* name, const char* entry, ActionType type, const char* params) {
        QTest::newRow(name) << QByteArray(entry) << type << QByteArray(params);
    };
    row("no type", R"({"data": "x"})", ActionType::NONE, "{}");
    row("lower-case code", R"({"type": "keys", "data": ["KEY_A"]})", ActionType::NONE, "{}");
    row("non-text code", R"({"type": 5, "data": ["KEY_A"]})", ActionType::NONE, "{}");
    row("keys list drops falsy items",
        R"({"type": "KEYS", "data": ["KEY_A", "", null, 0, "KEY_B"]})", ActionType::KEYSTROKE,
        R"({"keys": "KEY_A+KEY_B"})");
    row("keys empty list", R"({"type": "KEYS", "data": []})", ActionType::KEYSTROKE,
        R"({"keys": ""})");
    row("keys without data", R"({"type": "KEYS"})", ActionType::KEYSTROKE, R"({"keys": ""})");
    row("keys as text", R"({"type": "KEYS", "data": "KEY_A"})", ActionType::KEYSTROKE,
        R"({"keys": "KEY_A"})");
    row("keys as number", R"({"type": "KEYS", "data": 7})", ActionType::KEYSTROKE,
        R"({"keys": "7"})");
    row("keys as true", R"({"type": "KEYS", "data": true})", ActionType::KEYSTROKE,
        R"({"keys": "True"})");
    row("text", R"({"type": "TEXT", "data": "hola"})", ActionType::WRITE_TEXT,
        R"({"text": "hola"})");
    row("text without data", R"({"type": "TEXT"})", ActionType::WRITE_TEXT, R"({"text": ""})");
    row("cc", R"({"type": "CC", "data": "MEDIA_MUTE"})", ActionType::MEDIA_CONTROL,
        R"({"control": "@MediaControl_HID.MUTE"})");
    row("cc unknown token", R"({"type": "CC", "data": "MUTE"})", ActionType::NONE, "{}");
    row("cc without data", R"({"type": "CC"})", ActionType::NONE, "{}");
    row("layer object target text", R"({"type": "LAYER", "data": {"target": "2"}})",
        ActionType::LAYER, R"({"layer_action": "@LayerActionType.TO", "layer_target": 2})");
    row("layer object full", R"({"type": "LAYER", "data": {"action": "MO", "target": 1}})",
        ActionType::LAYER, R"({"layer_action": "@LayerActionType.MO", "layer_target": 1})");
    row("layer object bad target", R"({"type": "LAYER", "data": {"action": "TO", "target": "x"}})",
        ActionType::NONE, R"({"layer_action": "@LayerActionType.TO"})");
    row("layer object unknown action",
        R"({"type": "LAYER", "data": {"action": "XX", "target": 1}})", ActionType::NONE, "{}");
    row("layer object action not a text", R"({"type": "LAYER", "data": {"action": 1}})",
        ActionType::NONE, "{}");
    row("layer number", R"({"type": "LAYER", "data": 3})", ActionType::LAYER,
        R"({"layer_target": 3})");
    row("layer number text with blanks", R"({"type": "LAYER", "data": " -3 "})", ActionType::LAYER,
        R"({"layer_target": -3})");
    row("layer fraction", R"({"type": "LAYER", "data": -2.9})", ActionType::LAYER,
        R"({"layer_target": -2})");
    row("layer bad text", R"({"type": "LAYER", "data": "abc"})", ActionType::LAYER,
        R"({"layer_target": 0})");
    row("layer list", R"({"type": "LAYER", "data": [1]})", ActionType::LAYER,
        R"({"layer_target": 0})");
    row("layer without data", R"({"type": "LAYER"})", ActionType::LAYER, R"({"layer_target": 0})");
    // Numbers no 64-bit integer holds are conversion failures of that entry, never a cast.
    row("layer number beyond any integer", R"({"type": "LAYER", "data": 1e300})", ActionType::LAYER,
        R"({"layer_target": 0})");
    row("layer object target beyond any integer",
        R"({"type": "LAYER", "data": {"action": "TO", "target": -1e300}})", ActionType::NONE,
        R"({"layer_action": "@LayerActionType.TO"})");
    row("mouse click", R"({"type": "MOUSE_CLICK", "data": "MOUSE_LEFT"})", ActionType::MOUSE_CLICK,
        R"({"button": "@MouseButton.LEFT"})");
    row("mouse click unknown", R"({"type": "MOUSE_CLICK", "data": "LEFT"})", ActionType::NONE,
        "{}");
    row("mouse move", R"({"type": "MOUSE_MOVE", "data": [10, -5, 0]})", ActionType::MOUSE_MOVE,
        R"({"x": 10, "y": -5, "wheel": 0})");
    row("mouse move mixed", R"({"type": "MOUSE_MOVE", "data": ["3", 4.7, false]})",
        ActionType::MOUSE_MOVE, R"({"x": 3, "y": 4, "wheel": 0})");
    row("mouse move bad middle", R"({"type": "MOUSE_MOVE", "data": [1, "a", 2]})", ActionType::NONE,
        R"({"x": 1})");
    row("mouse move beyond any integer", R"({"type": "MOUSE_MOVE", "data": [1, 1e19, 2]})",
        ActionType::NONE, R"({"x": 1})");
    row("mouse move at 2^63", R"({"type": "MOUSE_MOVE", "data": [9223372036854775808, 0, 0]})",
        ActionType::NONE, "{}");
    row("mouse move at the integer limits",
        R"({"type": "MOUSE_MOVE", "data": [-9.223372036854775808e18, 9.2233720368547748e18, 0]})",
        ActionType::MOUSE_MOVE,
        R"({"x": -9223372036854775808, "y": 9223372036854774784, "wheel": 0})");
    row("mouse move two items", R"({"type": "MOUSE_MOVE", "data": [1, 2]})", ActionType::NONE,
        "{}");
    row("mouse move four items", R"({"type": "MOUSE_MOVE", "data": [1, 2, 3, 4]})",
        ActionType::NONE, "{}");
    row("quantum", R"({"type": "QUANTUM", "data": "QK_BOOT"})", ActionType::QUANTUM,
        R"({"quantum_key": "@QuantumKey.BOOTLOADER"})");
    row("quantum unknown", R"({"type": "QUANTUM", "data": "BOOT"})", ActionType::NONE, "{}");
}

void TestAction::from_json_dict() {
    QFETCH(QByteArray, entry);
    QFETCH(ActionType, type);
    QFETCH(QByteArray, params);
    const Action a = Action::from_json_dict(object_of(entry));
    QCOMPARE(a.action_type, type);
    const JsonValue expected = with_members(json_parse(params));
    if (!(JsonValue(a.parameters) == expected))
        QFAIL(qPrintable(QStringLiteral("parameters %1, expected %2")
                             .arg(JsonValue(a.parameters).debug_text(), expected.debug_text())));
    // Key order is part of the contract where several keys are set.
    QCOMPARE(a.parameters.keys(), expected.as_object()->keys());
}

void TestAction::key_list_with_a_non_text_item_is_a_type_error() {
    QVERIFY_THROWS_EXCEPTION(
        TypeError, Action::from_json_dict(object_of(R"({"type": "KEYS", "data": [1, "KEY_A"]})")));
    QVERIFY_THROWS_EXCEPTION(
        TypeError, Action::from_json_dict(object_of(R"({"type": "KEYS", "data": [["x"]]})")));
    // Falsy non-texts are skipped before the check.
    QCOMPARE(Action::from_json_dict(object_of(R"({"type": "KEYS", "data": [0, [], {}, "K"]})"))
                 .parameters.value("keys")
                 .to_string(),
             QStringLiteral("K"));
}

void TestAction::stored_form_round_trip() {
    for (ActionType t : enum_members<ActionType>()) {
        const Action a(t, JsonObject{{"keys", "Ctrl+C"}, {"n", 3}});
        const JsonObject stored = a.to_dict();
        QCOMPARE(stored.keys(), (QStringList{"action_type", "parameters"}));
        QCOMPARE(stored.value("action_type").to_string(), enum_value(t));
        QVERIFY(Action::from_dict(stored) == a);
        // Through the document writer and reader too.
        QVERIFY(Action::from_dict(*json_parse(json_dump(stored)).as_object()) == a);
    }
}

void TestAction::from_dict_falls_back_to_none_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("params");
    QTest::newRow("empty") << QByteArray("{}") << QByteArray("{}");
    QTest::newRow("unknown type") << QByteArray(
                                         R"({"action_type": "teleport", "parameters": {"a": 1}})")
                                  << QByteArray(R"({"a": 1})");
    QTest::newRow("member name instead of value")
        << QByteArray(R"({"action_type": "KEYSTROKE"})") << QByteArray("{}");
    QTest::newRow("type not a text") << QByteArray(R"({"action_type": 1})") << QByteArray("{}");
}

void TestAction::from_dict_falls_back_to_none() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, params);
    const Action a = Action::from_dict(object_of(stored));
    QCOMPARE(a.action_type, ActionType::NONE);
    QVERIFY(JsonValue(a.parameters) == json_parse(params));
}

void TestAction::records_are_independent_values() {
    Action a;
    Action b;
    QVERIFY(a == b);
    a.parameters.insert("x", 1);
    QVERIFY(b.parameters.isEmpty());
    QVERIFY(!(a == b));

    Action macro(ActionType::MACRO,
                 JsonObject{{"steps", JsonArray{Action(ActionType::DELAY).to_dict()}}});
    Action copy = macro;
    copy.parameters["steps"].as_array()->append(JsonObject{});
    QCOMPARE(macro.parameters.value("steps").as_array()->size(), 1);
}

void TestAction::text_form() {
    const Action a(ActionType::WRITE_TEXT, JsonObject{{"text", "hi"}});
    QCOMPARE(
        a.to_string(),
        QStringLiteral("Action(action_type=ActionType.WRITE_TEXT, parameters={\"text\": \"hi\"})"));
}

QTEST_GUILESS_MAIN(TestAction)
#include "tst_action.moc"
