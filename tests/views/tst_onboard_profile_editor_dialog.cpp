// The on-board profile editor on real widgets: a table comes back as loaded until edited, each
// macro type is edited through its inputs, the virtual keyboard fills in a combination, entries
// the host could not read, or did not read at the button they are shown on, stay marked until
// changed, saving hands over the whole table, and closing with edits not yet on the keypad asks
// first.

#include "services/onboard_config_parser.h"
#include "support/modal_answerer.h"
#include "support/onboard_helpers.h"
#include "utils/constants.h"
#include "views/widgets/onboard_profile_editor_dialog.h"
#include "views/widgets/virtual_keyboard_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace {

// Turns JSON keypad tables into editor input with the real parser, works the editor's own widgets,
// and compares the table that comes back, so a parser change can fail these tests too. Selecting a
// button points the inputs at one entry; edited_config() or the save signal then returns the whole
// table. Beside its actions a table carries the unreadable and not_read lists, and several tests
// watch them shrink as buttons change. The JSON given to table_of() has to parse as a whole,
// because value() is taken without a check.
OnboardConfig table_of(const char* json) {
    return OnboardConfigParser().parse(QString::fromUtf8(json)).value();
}

// Layers are out of numeric order on purpose, and layer 1 is an object keyed by button number
// instead of a list. The FUTURE entry in layer 0 is the one that lands in unreadable.
const char* kTable = R"({
    "2": [{"type": "TEXT", "data": "two"}, {"type": "LAYER", "data": {"action": "TG", "target": 1}}],
    "0": [{"type": "FUTURE", "data": 1}, {"type": "KEYS", "data": ["KEY_A", "KEY_B"]},
          {"type": "MOUSE_MOVE", "data": [1, 2, 3]}, {"type": "QUANTUM", "data": "QK_REBOOT"}],
    "1": {"3": {"type": "CC", "data": "MEDIA_MUTE"}, "0": {"type": "MOUSE_CLICK", "data": "MOUSE_LEFT"}}
})";

} // namespace

// The class has no members: each test builds its own dialog and answerer, so no test depends on
// what another left behind.
class TestOnboardProfileEditorDialog : public QObject {
    Q_OBJECT
private slots:
    void untouched_table_comes_back_as_loaded();
    void no_table_opens_one_empty_layer();
    // Qt Test does not run a slot ending in _data as a test; it calls it to fill the rows for the
    // slot of the same name without the suffix, which then runs once per row.
    void edits_each_type_data();
    void edits_each_type();
    void virtual_keyboard_fills_in_the_combination();
    void unreadable_entry_stays_marked_until_changed();
    void closing_with_unsaved_edits_asks_first();
    void entries_not_read_are_kept_until_edited();
};

void TestOnboardProfileEditorDialog::untouched_table_comes_back_as_loaded() {
    const OnboardConfig table = table_of(kTable);
    OnboardProfileEditorDialog dialog(table);
    // Layers keep the order of the JSON, 2, 0, 1, and are not sorted by number.
    QCOMPARE(dialog.layer_numbers(), (QList<int>{2, 0, 1}));
    // Looking at every button edits nothing.
    for (const int layer : dialog.layer_numbers()) {
        // Selecting fills the inputs from the stored entry. If that filling counted as an edit,
        // the FUTURE entry would lose its mark or an action would be rewritten, and the comparison
        // below would fail.
        dialog.select_layer(layer);
        for (int b = 0; b < EXPECTED_BUTTONS_PER_LAYER; ++b)
            dialog.select_button(b);
    }
    QSignalSpy saved(&dialog, &OnboardProfileEditorDialog::sync_to_device_requested);
    dialog.save_button()->click();
    QCOMPARE(saved.count(), 1);
    // The outer first() is the one emission, the inner first() its first argument. Comparing the
    // whole table covers the buttons the host could not read as well as the readable ones.
    QVERIFY(saved.first().first().value<OnboardConfig>() == table);
    QCOMPARE(table.unreadable.size(), 1);
}

void TestOnboardProfileEditorDialog::no_table_opens_one_empty_layer() {
    // Two different starts have to give the same result: no table at all, and a table that holds
    // no layers.
    for (const std::optional<OnboardConfig>& initial :
         {std::optional<OnboardConfig>(), std::optional<OnboardConfig>(OnboardConfig())}) {
        OnboardProfileEditorDialog dialog(initial);
        const OnboardConfig config = dialog.edited_config();
        QCOMPARE(config.keys(), QList<int>{0});
        // The layer is filled up to full size with default actions, so later lookups by button
        // number find an entry.
        QCOMPARE(int(config.find(0)->size()), EXPECTED_BUTTONS_PER_LAYER);
        for (const auto& [button, action] : *config.find(0))
            QVERIFY(action == Action());
    }
}

void TestOnboardProfileEditorDialog::edits_each_type_data() {
    QTest::addColumn<ActionType>("type");
    QTest::addColumn<QStringList>("edits"); // input:value, applied in order
    QTest::addColumn<QString>("expected");  // parameters as JSON
    using T = ActionType;
    QTest::newRow("keys") << T::KEYSTROKE << QStringList{"keys:Ctrl+Shift+C"}
                          << R"({"keys": "Ctrl+Shift+C"})";
    // The text holds a colon itself: the test splits each edit at the first colon only, so the
    // value stays "hola: mundo".
    QTest::newRow("text") << T::WRITE_TEXT << QStringList{"text:hola: mundo"}
                          << R"({"text": "hola: mundo"})";
    // For the combo boxes the value is an index into the list, not a name, so these rows also pin
    // the order of the choices: reordering the media list would make index 6 something other than
    // STOP.
    QTest::newRow("media") << T::MEDIA_CONTROL << QStringList{"media:6"}
                           << R"({"control": "@MediaControl_HID.STOP"})";
    // No edit follows the type change, so this checks the choice a freshly selected media type
    // starts with.
    QTest::newRow("media default")
        << T::MEDIA_CONTROL << QStringList{} << R"({"control": "@MediaControl_HID.PLAY_PAUSE"})";
    QTest::newRow("layer") << T::LAYER << QStringList{"layer_action:1", "layer_target:3"}
                           << R"({"layer_action": "@LayerActionType.MO", "layer_target": 3})";
    QTest::newRow("mouse click") << T::MOUSE_CLICK << QStringList{"mouse:2"}
                                 << R"({"button": "@MouseButton.MIDDLE"})";
    QTest::newRow("mouse move") << T::MOUSE_MOVE << QStringList{"x:5", "y:-3", "wheel:1"}
                                << R"({"x": 5, "y": -3, "wheel": 1})";
    QTest::newRow("quantum") << T::QUANTUM << QStringList{"quantum:1"}
                             << R"({"quantum_key": "@QuantumKey.REBOOT"})";
    QTest::newRow("no macro") << T::NONE << QStringList{} << "{}";
}

void TestOnboardProfileEditorDialog::edits_each_type() {
    QFETCH(ActionType, type);
    QFETCH(QStringList, edits);
    QFETCH(QString, expected);
    // The button starts as a text macro, so the rows replace an existing action instead of filling
    // an empty one. In the "text" row the type stays the same and only the text changes.
    OnboardProfileEditorDialog dialog(table_of(R"({"0": [{"type": "TEXT", "data": "t"}]})"));
    dialog.show();
    dialog.select_button(0);
    QComboBox* combo = dialog.type_combo();
    // The combo is searched by the enum value stored as item data, so this step does not depend on
    // the order of the types in the list.
    combo->setCurrentIndex(combo->findData(int(type)));
    for (const QString& edit : edits) {
        const QString input = edit.section(':', 0, 0);
        const QString value = edit.section(':', 1);
        if (input == "keys" || input == "text") {
            QLineEdit* line = input == "keys" ? dialog.keys_edit() : dialog.text_edit();
            // Typing replaces the selection. Without this the "text" row would keep the loaded "t"
            // beside the typed characters.
            line->selectAll();
            QTest::keyClicks(line, value);
        } else if (input.startsWith("layer_target") || input == "x" || input == "y" ||
                   input == "wheel") {
            QSpinBox* spin = input == "x"       ? dialog.move_x_spin()
                             : input == "y"     ? dialog.move_y_spin()
                             : input == "wheel" ? dialog.move_wheel_spin()
                                                : dialog.layer_target_spin();
            // QSpinBox clamps a value outside its range, so the -3 for y arrives unchanged only if
            // the spin box allows negative numbers.
            spin->setValue(value.toInt());
        } else {
            QComboBox* choice = input == "media"          ? dialog.media_combo()
                                : input == "layer_action" ? dialog.layer_action_combo()
                                : input == "mouse"        ? dialog.mouse_button_combo()
                                                          : dialog.quantum_combo();
            choice->setCurrentIndex(value.toInt());
        }
    }
    // Held in a local so that the pointers taken from it with find() stay valid for both checks.
    const OnboardConfig config = dialog.edited_config();
    const Action* edited = config.find(0)->find(0);
    QVERIFY2(*edited == action_of(type, expected.toUtf8().constData()),
             qPrintable(edited->to_string()));
    // The other buttons stay as loaded.
    QVERIFY(*config.find(0)->find(1) == Action());
}

void TestOnboardProfileEditorDialog::virtual_keyboard_fills_in_the_combination() {
    OnboardProfileEditorDialog dialog(table_of(R"({"0": [null]})"));
    dialog.show();
    dialog.select_button(0);
    ModalAnswerer answerer;
    // The handler is offered the modal widget that is open. Returning false leaves a widget of
    // another kind unanswered; for the keyboard it presses Alt, F4 and accept, which closes the
    // dialog.
    answerer.answer_with([](QWidget* widget) {
        auto* keyboard = qobject_cast<VirtualKeyboardDialog*>(widget);
        if (!keyboard)
            return false;
        keyboard->key_button("Alt")->click();
        keyboard->key_button("F4")->click();
        keyboard->accept_button()->click();
        return true;
    });
    // Has to come before the click: the keyboard runs modally, so the click does not return until
    // something answers it.
    answerer.start();
    dialog.keyboard_button()->click();
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(dialog.keys_edit()->text(), QStringLiteral("Alt+F4"));
    // The test never picks a type itself, yet the button ends as a KEYSTROKE with the combination
    // joined by "+".
    QVERIFY(*dialog.edited_config().find(0)->find(0) ==
            Action(ActionType::KEYSTROKE, JsonObject{{"keys", "Alt+F4"}}));
}

void TestOnboardProfileEditorDialog::unreadable_entry_stays_marked_until_changed() {
    // Three ways to be unreadable: an unknown type, a known type with an unknown value, and an
    // entry that is a bare number. All three are counted below.
    OnboardProfileEditorDialog dialog(
        table_of(R"({"0": [{"type": "FUTURE"}, {"type": "CC", "data": "MEDIA_X"}, 5]})"));
    // A child widget reports isVisible() only while its window is shown, so the check of the clear
    // button needs this.
    dialog.show();
    QCOMPARE(dialog.edited_config().unreadable.size(), 3);
    QCOMPARE(dialog.tile(0)->property("state").toString(), QStringLiteral("unreadable"));

    // Cleared on purpose: no longer marked, now an empty button.
    dialog.select_button(0);
    QVERIFY(dialog.clear_unreadable_button()->isVisible());
    dialog.clear_unreadable_button()->click();
    QVERIFY(!dialog.is_marked_unreadable(0, 0));
    // Given a macro: no longer marked either.
    dialog.select_button(1);
    dialog.type_combo()->setCurrentIndex(
        dialog.type_combo()->findData(int(ActionType::WRITE_TEXT)));
    QTest::keyClicks(dialog.text_edit(), "x");
    QVERIFY(!dialog.is_marked_unreadable(0, 1));
    // Only looked at: still marked.
    dialog.select_button(2);
    // Button 2 is still the selected one here, which shows that reading the table back does not
    // take the current inputs for an edit.
    const OnboardConfig config = dialog.edited_config();
    QCOMPARE(config.unreadable.size(), 1);
    QCOMPARE(config.unreadable.first().button, 2);
    QVERIFY(*config.find(0)->find(0) == Action());
    QVERIFY(*config.find(0)->find(1) == Action(ActionType::WRITE_TEXT, JsonObject{{"text", "x"}}));
    QCOMPARE(dialog.tile(0)->property("state").toString(), QStringLiteral("normal"));
}

// One dialog goes through the whole sequence, so the order of the steps matters: count() adds up
// over the test, reaching 1, 2 and 3 with each question, and the last close must leave it at 3.
void TestOnboardProfileEditorDialog::closing_with_unsaved_edits_asks_first() {
    OnboardProfileEditorDialog dialog(table_of(R"({"0": [{"type": "FUTURE"}]})"));
    dialog.show();
    ModalAnswerer answerer;
    // Queued answers are used in turn: Cancel for the first question, Discard for the second.
    answerer.answer_button(QMessageBox::Cancel);
    answerer.answer_button(QMessageBox::Discard);
    answerer.start();

    // Clearing an unreadable entry leaves a NONE action, yet it is a change: a save now clears
    // the button on the keypad.
    dialog.select_button(0);
    dialog.clear_unreadable_button()->click();
    QVERIFY(dialog.tile(0)->findChild<QLabel*>("tileCaption")->text().endsWith("EDITED"));
    auto* changes = dialog.findChild<QLabel*>("changesLabel");
    QCOMPARE(changes->text(), QStringLiteral("1 button changed, not yet on the keypad"));

    // Cancel keeps the editor and its edits; Escape then asks again, and Discard closes.
    dialog.reject();
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.seen().first().title, QStringLiteral("Unsaved changes"));
    QVERIFY(dialog.isVisible());
    // QDialog turns Escape into reject(), so the key takes the same way as the direct call above.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(answerer.count(), 2);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    // A Save that nothing carries out leaves the edits unsaved: closing still asks.
    dialog.show();
    // Only this spy listens to the signal, so the request is counted but no write-back is reported
    // to the dialog.
    QSignalSpy requested(&dialog, &OnboardProfileEditorDialog::sync_to_device_requested);
    dialog.save_button()->click();
    QCOMPARE(requested.count(), 1);
    QCOMPARE(changes->text(), QStringLiteral("1 button changed, not yet on the keypad"));
    answerer.answer_button(QMessageBox::Cancel);
    dialog.reject();
    QCOMPARE(answerer.count(), 3);
    QVERIFY(dialog.isVisible());

    // A success that belongs to no write-back of this table changes nothing either.
    dialog.on_write_back_succeeded();
    QCOMPARE(changes->text(), QStringLiteral("1 button changed, not yet on the keypad"));

    // Once its write-back has succeeded, the editor closes without a question.
    dialog.on_write_back_started();
    // Success counts only after a start. The label then drops "not yet on the keypad" but still
    // counts the changed button, as that count is not reset.
    dialog.on_write_back_succeeded();
    QCOMPARE(changes->text(), QStringLiteral("1 button changed"));
    dialog.reject();
    QCOMPARE(answerer.count(), 3);
    QVERIFY(!dialog.isVisible());
}

void TestOnboardProfileEditorDialog::entries_not_read_are_kept_until_edited() {
    // Keys 0 and 5: the entries are shown on buttons 0 and 1, which may not be where the keypad
    // holds them.
    OnboardProfileEditorDialog dialog(table_of(R"({"0": {"0": {"type": "TEXT", "data": "zero"},
                                                         "5": {"type": "TEXT", "data": "five"}}})"));
    dialog.show();
    QStringList texts;
    // The notice is looked for among all labels of the dialog, so its wording is checked but not
    // its place.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts.append(label->text());
    QVERIFY(texts.contains("11 buttons were not read from the keypad as it holds them. They are "
                           "marked and stay as they are on the keypad unless you change them."));
    // Reads a label inside a tile by its object name, so renaming "tileSummary" or "tileType" in
    // the editor breaks these checks.
    const auto tile_text = [&](int button, const char* label) {
        return dialog.tile(button)->findChild<QLabel*>(label)->text();
    };
    QCOMPARE(dialog.tile(1)->property("state").toString(), QStringLiteral("notread"));
    QCOMPARE(tile_text(1, "tileSummary"), QStringLiteral("\u201Cfive\u201D"));
    QCOMPARE(tile_text(1, "tileType"), QStringLiteral("Kept as it is"));
    QCOMPARE(tile_text(4, "tileSummary"), QStringLiteral("Not read"));
    // The whole layer counts as not read, including buttons 0 and 1, which do show an entry.
    QCOMPARE(dialog.edited_config().not_read.size(), EXPECTED_BUTTONS_PER_LAYER);

    dialog.select_button(1);
    QVERIFY(dialog.clear_unreadable_button()->isVisible());
    // Typed without selecting first, so "!" is added to the loaded text and gives "five!".
    QTest::keyClicks(dialog.text_edit(), "!");
    QCOMPARE(dialog.tile(1)->property("state").toString(), QStringLiteral("normal"));
    QCOMPARE(tile_text(1, "tileType"), QStringLiteral("Type text"));
    const OnboardConfig config = dialog.edited_config();
    // Only the edited button leaves the list; the rest of the layer keeps its marks.
    QCOMPARE(config.not_read.size(), EXPECTED_BUTTONS_PER_LAYER - 1);
    QVERIFY(!config.find_not_read(0, 1));
    QVERIFY(*config.find(0)->find(1) ==
            Action(ActionType::WRITE_TEXT, JsonObject{{"text", "five!"}}));
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestOnboardProfileEditorDialog)
#include "tst_onboard_profile_editor_dialog.moc"
