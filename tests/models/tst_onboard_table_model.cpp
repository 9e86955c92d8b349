// OnboardTableModel without a window: what a write-back sends for each way a table can come in
// (layers read as the keypad holds them, layers it does not place, no table at all) before and
// after the user's edits, and which edits are on the keypad once a write-back has succeeded.

#include "models/onboard_table_model.h"
#include "services/onboard_config_parser.h"
#include "utils/constants.h"

#include <QTest>

namespace {

// "L:B" for every button of layer L.
QStringList whole_layer(int layer) {
    QStringList out;
    for (int b = 0; b < EXPECTED_BUTTONS_PER_LAYER; ++b)
        out.append(QStringLiteral("%1:%2").arg(layer).arg(b));
    return out;
}

QStringList positions(const QList<OnboardTableModel::Write>& plan) {
    QStringList out;
    for (const OnboardTableModel::Write& w : plan)
        out.append(QStringLiteral("%1:%2").arg(w.layer).arg(w.button));
    return out;
}

const Action kEdit(ActionType::WRITE_TEXT, JsonObject{{"text", "edited"}});

} // namespace

class TestOnboardTableModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QCOMPARE(EXPECTED_BUTTONS_PER_LAYER, 11); }
    void plans_the_write_back_data();
    void plans_the_write_back();
    void edits_are_on_the_keypad_once_written();
};

void TestOnboardTableModel::plans_the_write_back_data() {
    QTest::addColumn<QString>("reply");     // the table text; "-" for no table at all
    QTest::addColumn<QStringList>("edits"); // "L:B", each given kEdit
    QTest::addColumn<QStringList>("plan");  // "L:B" in the order they go out

    const QString keyed_0_and_5 = R"({"0": {"0": {"type": "TEXT", "data": "zero"},
                                           "5": {"type": "TEXT", "data": "five"}}})";
    QTest::newRow("list layer, untouched")
        << R"({"0": [{"type": "TEXT", "data": "a"}]})" << QStringList{} << whole_layer(0);
    QTest::newRow("object keyed 0 to n-1 in order")
        << R"({"0": {"0": null, "1": {"type": "TEXT", "data": "b"}}})" << QStringList{}
        << whole_layer(0);
    QTest::newRow("empty object") << R"({"0": {}})" << QStringList{} << whole_layer(0);
    QTest::newRow("object keyed 0 and 5, untouched")
        << keyed_0_and_5 << QStringList{} << QStringList{};
    // The edited button goes out where it is shown; button 5 of the keypad is not touched.
    QTest::newRow("object keyed 0 and 5, button 1 edited")
        << keyed_0_and_5 << QStringList{"0:1"} << QStringList{"0:1"};
    QTest::newRow("object keyed out of order")
        << R"({"0": {"1": null, "0": null}})" << QStringList{} << QStringList{};
    QTest::newRow("object with a key that is a word")
        << R"({"0": {"0": null, "x": null, "1": null}})" << QStringList{} << QStringList{};
    QTest::newRow("layer of another kind beside a list")
        << R"({"0": 7, "1": []})" << QStringList{"0:3"} << QStringList{"0:3"} + whole_layer(1);
    QTest::newRow("a layer met again as a list")
        << R"({"0": "x", "00": []})" << QStringList{} << whole_layer(0);
    QTest::newRow("a layer met again after another")
        << R"({"1": "x", "0": {"1": null}, "01": 7})" << QStringList{} << QStringList{};
    QTest::newRow("no table") << "-" << QStringList{} << QStringList{};
    QTest::newRow("no table, two buttons edited")
        << "-" << QStringList{"0:7", "0:2"} << QStringList{"0:2", "0:7"};
    QTest::newRow("table without layers") << "{}" << QStringList{"0:4"} << QStringList{"0:4"};
    QStringList without_unreadable = whole_layer(0);
    without_unreadable.removeOne("0:1");
    QTest::newRow("unreadable entry in a list layer")
        << R"({"0": [null, {"type": "FUTURE"}]})" << QStringList{} << without_unreadable;
    QTest::newRow("unreadable entry edited")
        << R"({"0": [null, {"type": "FUTURE"}]})" << QStringList{"0:1"} << whole_layer(0);
}

void TestOnboardTableModel::plans_the_write_back() {
    QFETCH(QString, reply);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, plan);
    const std::optional<OnboardConfig> table =
        reply == "-" ? std::nullopt : OnboardConfigParser().parse(reply);
    QVERIFY(reply == "-" || table);
    OnboardTableModel model(table);
    for (const QString& edit : edits)
        model.set_action(edit.section(':', 0, 0).toInt(), edit.section(':', 1).toInt(), kEdit);

    const QList<OnboardTableModel::Write> writes = model.write_back_plan();
    QCOMPARE(positions(writes), plan);
    for (const OnboardTableModel::Write& w : writes) {
        const OnboardTableModel::Entry* entry = model.entry(w.layer, w.button);
        QVERIFY(entry && w.action == entry->action);
        QCOMPARE(w.action == kEdit,
                 edits.contains(QStringLiteral("%1:%2").arg(w.layer).arg(w.button)));
    }
    // Untouched, the table handed to the write-back is the one read, marks and all.
    if (table && edits.isEmpty())
        QCOMPARE(model.edited_config(), *table);
    // The table handed to the write-back says the same to whoever plans from it.
    QCOMPARE(positions(OnboardTableModel::write_back_plan(model.edited_config())), plan);
    // Every entry left out is one the footer does not count as changed.
    QCOMPARE(model.changed_count(), int(edits.size()));
}

void TestOnboardTableModel::edits_are_on_the_keypad_once_written() {
    const OnboardConfig table = OnboardConfigParser()
                                    .parse(R"({"0": [{"type": "TEXT", "data": "a"}],
                                              "1": {"0": null, "5": {"type": "FUTURE"}}})")
                                    .value();
    OnboardTableModel model(table);
    QCOMPARE(model.unwritten_count(), 0);
    QCOMPARE(model.edited_config(), table);

    const Action a = *table.find(0)->find(0);
    const Action b(ActionType::WRITE_TEXT, JsonObject{{"text", "b"}});
    model.set_action(0, 0, b);
    model.set_action(1, 3, b); // not read at that button until now
    QCOMPARE(model.unwritten_count(), 2);
    const OnboardConfig sent = model.edited_config();

    // An edit made after the table went out is not on the keypad with it.
    model.set_action(0, 1, b);
    model.mark_written(sent);
    QCOMPARE(model.unwritten_count(), 1);
    QVERIFY(model.entry(0, 1)->unwritten());
    QVERIFY(*model.entry(1, 3)->on_device == b);
    // The untouched entries of the layer not read stay unknown.
    QVERIFY(!model.entry(1, 4)->on_device);
    QVERIFY(model.entry(1, 4)->kept());

    model.mark_written(model.edited_config());
    QCOMPARE(model.unwritten_count(), 0);
    // Back to what was loaded: equal to the reply, yet not what the keypad now holds.
    model.set_action(0, 0, a);
    QCOMPARE(model.unwritten_count(), 1);
    QCOMPARE(model.changed_count(), 2);
}

QTEST_GUILESS_MAIN(TestOnboardTableModel)
#include "tst_onboard_table_model.moc"
