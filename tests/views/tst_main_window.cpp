// The main window on real widgets: every signal raised by a real click or edit with its
// arguments, silent refills, the connect button's click(), the editor's handling of outside
// updates, the mini grid and the message operations.

#include "models/profile.h"
#include "support/fifo_watch.h"
#include "support/modal_answerer.h"
#include "views/main_window.h"
#include "views/widgets/action_parameters_editor.h"
#include "views/widgets/button_editor_panel.h"
#include "views/widgets/connection_bar.h"
#include "views/widgets/elided_label.h"
#include "views/widgets/grid_button_widget.h"
#include "views/widgets/grid_panel.h"
#include "views/widgets/grid_panel_signals.h"
#include "views/widgets/macro_feedback_widget.h"
#include "views/widgets/macro_steps_editor.h"
#include "views/widgets/mini_grid_widget.h"
#include "views/widgets/profile_bar.h"
#include "views/widgets/space_selector.h"
#include "views/widgets/virtual_keyboard_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>
#include <memory>

namespace {

// Builds a keystroke action whose single parameter "keys" holds the text exactly as given. Nothing
// is normalised here, so a test can pass a loose spelling such as "ctrl + c" to act as stored
// data, and compare a saved action for equality against a canonical one such as "Ctrl+Shift+Esc".
Action keys_action(const QString& keys) {
    return Action(ActionType::KEYSTROKE, JsonObject{{QStringLiteral("keys"), keys}});
}

// An empty optional leaves the button without a SINGLE_CLICK entry, which is a different state
// from passing Action(ActionType::NONE), where an entry is stored. The tests on empty buttons and
// on saving rely on being able to build both. Icons and actions of other triggers are added by the
// caller afterwards.
Button make_button(int id, const QString& name, const std::optional<Action>& action,
                   bool active = true) {
    Button button(id);
    button.name = name;
    button.is_active = active;
    if (action)
        button.actions.insert(Button::SINGLE_CLICK, *action);
    return button;
}

// Returns a fresh profile on each call, so a test can change its own copy and still call again for
// the original names or buttons. The names and ids are relied on throughout the tests: space 0 is
// "Main", space 4 is "Games" and button 14 is "B14".
Profile sample_profile() {
    Profile profile(QStringLiteral("Work"));
    profile.space_names = {QStringLiteral("Main"), QStringLiteral("Media"), QStringLiteral("Code"),
                           QStringLiteral("Calls"), QStringLiteral("Games")};
    // The step of 2 gives names and actions to even ids and leaves odd ids as the Profile
    // constructor left them. Tests use odd ids as unused keys (1 as an inactive cell, 3 as an
    // empty slot, 13 as a nameless press), so filling them here would break those tests.
    for (int id = 0; id < Profile::BUTTON_COUNT; id += 2)
        profile.buttons.insert_or_assign(
            id, make_button(id, QStringLiteral("B%1").arg(id), keys_action("Ctrl+C")));
    return profile;
}

// Every signal a class declares itself, each with its spy, so a test can assert that a call
// raised nothing at all.
class SignalLog {
public:
    // Adds one spy per signal. The class passed in must be the object's own class or one of its
    // bases, because its method offset is used as a starting index into the object's method table.
    // Several objects can be watched by one log; their entries are simply appended.
    void watch(QObject* object, const QMetaObject& declared_by) {
        const QMetaObject* meta = object->metaObject();
        // Method indexes run from the base classes down to the most derived class, so starting at
        // the offset skips what QObject and QWidget declare, for example windowTitleChanged, which
        // a profile switch may rightly raise. The upper bound comes from the object's real class,
        // so signals of a subclass would be included too.
        for (int i = declared_by.methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // The method table also lists slots and invokable methods, which a spy cannot listen
            // to.
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // The spy and its name are appended together, so index i means the same signal in both
            // lists; emitted() depends on that pairing.
            m_spies.push_back(std::make_unique<QSignalSpy>(object, method));
            m_names.append(QString::fromLatin1(meta->className()) +
                           "::" + QString::fromLatin1(method.methodSignature()));
        }
    }
    // Gives the class and signature of each watched signal that fired at least once since watch(),
    // in the order they were registered and not in the order they fired. Comparing the result with
    // an empty list makes a failing test print the name of the signal that should have stayed
    // quiet.
    QStringList emitted() const {
        QStringList out;
        for (size_t i = 0; i < m_spies.size(); ++i) {
            if (!m_spies[i]->isEmpty())
                out.append(m_names.at(qsizetype(i)));
        }
        return out;
    }

private:
    // Held by pointer because a QSignalSpy can be neither copied nor moved, while the vector has
    // to relocate its elements as it grows.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
    QStringList m_names;
};

// Finds a signal from its text form, so that a data row can name the signal it expects.
// Normalising removes differences in spacing, such as a blank after a comma. The signature must
// exist: an unknown one gives index -1 and an invalid method, and a spy built on that records
// nothing.
QMetaMethod signal_of(const QObject* object, const char* signature) {
    const QMetaObject* meta = object->metaObject();
    return meta->method(meta->indexOfSignal(QMetaObject::normalizedSignature(signature)));
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data
// fills the table for the slot of the same name without the suffix, which then runs once per row.
// init() and cleanup() surround each of those runs, so each row starts with a new window and no
// state left by the row before.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connect_button_click_emits_selected_port_data();
    void connect_button_click_emits_selected_port();
    void connection_states();
    void port_list_refill_keeps_choice();
    void refresh_and_onboard_buttons();
    void refills_are_silent();

    void profile_chosen_in_list();
    void profile_dialogs_data();
    void profile_dialogs();

    void space_segments();
    void space_rename();

    void grid_click_data();
    void grid_click();
    void grid_selection_and_look();
    void a_button_without_content_is_drawn_empty_data();
    void a_button_without_content_is_drawn_empty();
    void grid_context_menu_data();
    void grid_context_menu();

    void editor_save_by_type_data();
    void editor_save_by_type();
    void editor_validation_data();
    void editor_validation();
    void editor_keeps_unknown_parameters_and_device_actions();
    void virtual_keyboard_request_and_display();
    void virtual_keyboard_round_trip();
    void icon_choice_and_removal();
    void icon_menu_shows_pictures_then_file_entry();
    void editor_takes_pasted_update();
    void editor_keeps_own_edits_when_icon_changes();
    void an_icon_that_is_no_regular_file_is_drawn_unreadable();
    void editor_cleared_on_profile_switch_not_on_rename();
    void a_switch_from_the_keypad_keeps_unsaved_edits();
    void long_names_end_in_an_ellipsis();
    void a_stored_name_longer_than_the_field_allows_is_kept_whole();
    void stored_pause_beyond_range_data();
    void stored_pause_beyond_range();
    void pause_spin_box_draws_its_arrows();
    void editor_deselected_state();
    void unsaved_changes_prompt_data();
    void unsaved_changes_prompt();
    void closing_with_unsaved_edits_asks_first_data();
    void closing_with_unsaved_edits_asks_first();

    void mini_grid_feedback();
    void mini_grid_ignores_foreign_ids_data();
    void mini_grid_ignores_foreign_ids();
    void macro_feedback();

    void messages_are_reentrant();
    void show_from_tray_and_close();

private:
    void load(const Profile& profile);

    // Created in init() and destroyed in cleanup(). Tests connect its signals to lambdas with the
    // test object as context, and that object outlives the window; destroying the window is what
    // ends these connections, so they do not reach into the next run.
    std::unique_ptr<View> m_view;
};

// The wait matters because later code checks real visibility, sends mouse and key events and grabs
// pictures, all of which need a window that is on the screen. If the check fails here, Qt Test
// skips the test function that would have followed.
void TestMainWindow::init() {
    m_view = std::make_unique<View>();
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestMainWindow::cleanup() {
    m_view.reset();
}

// Puts a profile into the window by a series of calls. The list is filled before the active name
// is set, so the name can be found in it. The mini grid gets its buttons through a call of its
// own. "Other" is added so that there is a second profile to switch to. The editor is not loaded
// here; tests that need it call load_button_config() themselves.
void TestMainWindow::load(const Profile& profile) {
    m_view->update_profiles_list({profile.name, QStringLiteral("Other")});
    m_view->set_active_profile(profile.name);
    m_view->update_buttons_display(profile.buttons, profile.active_space);
    m_view->mini_grid_widget->update_buttons_display(profile.buttons, profile.active_space);
    m_view->update_space_indicators(profile.active_space, profile.space_names);
}

// ---- connection bar -------------------------------------------------------------------------

void TestMainWindow::connect_button_click_emits_selected_port_data() {
    QTest::addColumn<QStringList>("ports");
    // An index into the ports, or -1 to leave the selection as the refill made it, which is how
    // the first row checks that the first port is preselected.
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first listed") << QStringList{"/dev/ttyACM0", "/dev/ttyUSB1"} << -1
                                  << "/dev/ttyACM0";
    QTest::newRow("second chosen")
        << QStringList{"/dev/ttyACM0", "/dev/ttyUSB1"} << 1 << "/dev/ttyUSB1";
    // With an empty list the click is still reported, carrying an empty string, so the receiver
    // has to expect a request without a port.
    QTest::newRow("no port") << QStringList{} << -1 << "";
}

void TestMainWindow::connect_button_click_emits_selected_port() {
    QFETCH(QStringList, ports);
    QFETCH(int, chosen);
    QFETCH(QString, expected);
    m_view->update_ports_list(ports);
    if (chosen >= 0)
        m_view->connection_bar()->port_combo()->setCurrentIndex(chosen);
    // Created after the list has been filled and the choice made, so the counts below cover the
    // clicks alone. Signals between objects of one thread arrive directly, which is why the count
    // can be checked right after a click without waiting.
    QSignalSpy clicked(m_view.get(), &View::connect_button_clicked);

    // What the flash controller's reconnection does, then what the user does.
    m_view->connect_button->click();
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), expected);
    QTest::mouseClick(m_view->connect_button, Qt::LeftButton);
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked.at(1).at(0).toString(), expected);
}

void TestMainWindow::connection_states() {
    ConnectionBar* bar = m_view->connection_bar();
    // Nothing is chosen after this, so COM3, the first entry, is the port being connected. The
    // connected status later names COM7 on purpose: the bar has to follow the reported port and
    // not its own earlier selection.
    m_view->update_ports_list({"COM3", "COM7"});
    QSignalSpy clicked(m_view.get(), &View::connect_button_clicked);

    m_view->show_connecting_state();
    QVERIFY(!m_view->connect_button->isEnabled());
    QVERIFY(!bar->port_combo()->isEnabled());
    QVERIFY(bar->status_text().contains("COM3"));
    m_view->connect_button->click(); // a disabled button takes no click, by hand or not
    QCOMPARE(clicked.size(), 0);

    // The reported port replaces COM3 in both the selection and the status text, and the next
    // click, which now stands for disconnecting, must carry COM7 as well.
    m_view->set_connection_status(true, QStringLiteral("COM7"));
    QCOMPARE(bar->state(), ConnectionBar::State::Connected);
    QVERIFY(m_view->connect_button->isEnabled());
    QCOMPARE(m_view->connect_button->text(), QStringLiteral("Disconnect"));
    QCOMPARE(bar->selected_port(), QStringLiteral("COM7"));
    QVERIFY(bar->status_text().contains("COM7"));
    m_view->connect_button->click();
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("COM7"));

    m_view->show_disconnecting_state();
    QVERIFY(!m_view->connect_button->isEnabled());

    m_view->set_connection_status(false);
    QCOMPARE(bar->state(), ConnectionBar::State::Disconnected);
    QVERIFY(m_view->connect_button->isEnabled());
    QVERIFY(bar->port_combo()->isEnabled());
    QCOMPARE(m_view->connect_button->text(), QStringLiteral("Connect"));
    // Leaving the port out and passing an empty optional must mean the same, and reporting a lost
    // connection twice must not change the state again.
    m_view->set_connection_status(false, std::nullopt);
    QCOMPARE(bar->state(), ConnectionBar::State::Disconnected);

    // Connected without a name: the chosen port is the one shown.
    m_view->set_connection_status(true);
    QVERIFY(bar->status_text().contains(bar->selected_port()));
}

void TestMainWindow::port_list_refill_keeps_choice() {
    ConnectionBar* bar = m_view->connection_bar();
    m_view->update_ports_list({"COM3", "COM7"});
    bar->port_combo()->setCurrentIndex(1);
    // COM7 moves from index 1 to index 2 here. Keeping the index would select COM3, so the choice
    // has to be carried over by name.
    m_view->update_ports_list({"COM1", "COM3", "COM7"});
    QCOMPARE(bar->selected_port(), QStringLiteral("COM7"));
    // The chosen port has disappeared and there is no link that would hold it, so the selection
    // falls back to what the new list offers.
    m_view->update_ports_list({"COM1"});
    QCOMPARE(bar->selected_port(), QStringLiteral("COM1"));

    // The port of an open link stays listed (and chosen) while the link is up.
    m_view->update_ports_list({"COM1", "COM4"});
    bar->port_combo()->setCurrentIndex(1);
    m_view->set_connection_status(true, QStringLiteral("COM4"));
    m_view->update_ports_list({"COM1"});
    QCOMPARE(bar->selected_port(), QStringLiteral("COM4"));
    // Ending the link does not have to remove COM4 by itself; the next refill must. A count of 1
    // shows that the entry kept during the link has not stayed behind.
    m_view->set_connection_status(false);
    m_view->update_ports_list({"COM1"});
    QCOMPARE(bar->port_combo()->count(), 1);
}

void TestMainWindow::refresh_and_onboard_buttons() {
    QSignalSpy refresh(m_view.get(), &View::update_ports_button_clicked);
    QTest::mouseClick(m_view->connection_bar()->refresh_button(), Qt::LeftButton);
    QCOMPARE(refresh.size(), 1);

    QPushButton* onboard = m_view->connection_bar()->onboard_button();
    // isVisibleTo() asks whether the button would show if the window were shown, so the answer
    // depends on the button and the parents between them, not on the state of the window.
    QVERIFY(!onboard->isVisibleTo(m_view.get()));
    m_view->on_edition_changed(Edition::PRO);
    QVERIFY(onboard->isVisibleTo(m_view.get()));
    QSignalSpy requested(m_view.get(), &View::show_onboard_config_requested);
    QTest::mouseClick(onboard, Qt::LeftButton);
    QCOMPARE(requested.size(), 1);
    m_view->on_edition_changed(Edition::COMMUNITY);
    QVERIFY(!onboard->isVisibleTo(m_view.get()));
}

void TestMainWindow::refills_are_silent() {
    // The spies are attached before the first fill, so the filling of empty widgets is covered as
    // well as later refills. The window, the editor, the grid's signal object and the mini grid
    // are watched together, since a stray signal from one of them could be taken by a receiver for
    // a user's action.
    SignalLog log;
    log.watch(m_view.get(), View::staticMetaObject);
    log.watch(m_view->button_editor_panel, ButtonEditorPanel::staticMetaObject);
    log.watch(m_view->grid_panel_signals, GridPanelSignals::staticMetaObject);
    log.watch(m_view->mini_grid_widget, MiniGridWidget::staticMetaObject);

    Profile profile = sample_profile();
    m_view->update_ports_list({"COM3", "COM7"});
    // Even a change of the selected port is not reported by the window, because the port travels
    // as the argument of the connect click. The next refill drops COM3 and moves COM7 from index 1
    // to index 0, the moment when a combo box would normally announce a new index.
    m_view->connection_bar()->port_combo()->setCurrentIndex(1);
    m_view->update_ports_list({"COM7", "COM9"});
    m_view->update_profiles_list({"Work", "Home", "Games"});
    m_view->set_active_profile("Home");
    // The active profile changes its position, from index 1 to index 0, while it stays active. The
    // combo box clears and refills on the way, and none of this may look like a user's choice of a
    // profile.
    m_view->update_profiles_list({"Home", "Work"});
    m_view->set_active_profile("Work");
    m_view->update_space_indicators(2, profile.space_names);
    m_view->update_space_indicators(0, profile.space_names);
    m_view->update_buttons_display(profile.buttons, 1);
    m_view->mini_grid_widget->update_buttons_display(profile.buttons, 1);
    m_view->set_selected_button_in_grid(10);
    // With button 10 loaded, the updates that follow also pass through the editor, so its handling
    // of outside changes is tested for silence too.
    m_view->button_editor_panel->load_button_config(profile.buttons.at(10));
    m_view->update_single_button_display(make_button(10, "Changed", keys_action("Alt+F4")));
    m_view->update_button_icon_in_editor(QStringLiteral(":/icons/buttons/star.png"));
    m_view->set_connection_status(true, QStringLiteral("COM7"));
    m_view->on_edition_changed(Edition::PRO);
    m_view->set_selected_button_in_grid(std::nullopt);

    QCOMPARE(log.emitted(), QStringList());
    // These checks make the silence meaningful: they show that the calls above did take effect.
    // Without them a window that ignored its updates would pass as well.
    QCOMPARE(m_view->connection_bar()->selected_port(), QStringLiteral("COM7"));
    QCOMPARE(m_view->profile_bar()->profile_combo()->currentText(), QStringLiteral("Work"));
    // The last indicator update said space 0, and the grid updates for space 1 after it have not
    // moved the selector. The two are set independently.
    QCOMPARE(m_view->space_selector()->active(), 0);
    QVERIFY(m_view->space_selector()->segment(0)->isChecked());
}

// ---- profiles -------------------------------------------------------------------------------

void TestMainWindow::profile_chosen_in_list() {
    load(sample_profile());
    QComboBox* combo = m_view->profile_bar()->profile_combo();
    QSignalSpy selected(m_view.get(), &View::profile_selected);

    // The key goes to the combo box as a user's would. "Work" is at index 0 and "Other" at index
    // 1, so one press down picks "Other" and must raise the signal exactly once.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.at(0).at(0).toString(), QStringLiteral("Other"));
    // Nothing made "Other" active, so the list still shows the active profile.
    QCOMPARE(combo->currentText(), QStringLiteral("Work"));

    // With the switch done the list follows, without a new signal.
    m_view->set_active_profile("Other");
    QCOMPARE(combo->currentText(), QStringLiteral("Other"));
    QCOMPARE(selected.size(), 1);
    // The title takes the name from the switch of the active profile, not from the choice in the
    // list.
    QCOMPARE(m_view->windowTitle(), QStringLiteral("Other — Velmora"));
}

void TestMainWindow::profile_dialogs_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer"); // "text:<value>", "yes", "no", "cancel"
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QStringList>("arguments"); // empty: the signal must not come
    QTest::addColumn<QString>("title");

    // Signals are named as text because one data table covers three signals with different numbers
    // of arguments. signal_of() turns the text back into a method for the spy.
    const char* create = "create_profile_requested(QString)";
    const char* rename = "rename_profile_requested(QString,QString)";
    const char* remove = "delete_profile_requested(QString)";
    // The part after "text:" is typed as it stands, blanks included, so this row checks that the
    // request carries the trimmed name "Streaming".
    QTest::newRow("create, trimmed")
        << "createProfileButton"
        << "text:  Streaming  " << create << QStringList{"Streaming"} << "New profile";
    QTest::newRow("create cancelled") << "createProfileButton"
                                      << "cancel" << create << QStringList{} << "New profile";
    QTest::newRow("create blank") << "createProfileButton"
                                  << "text:   " << create << QStringList{} << "New profile";
    // The old name comes first and the new one second, which is the order a receiver must read
    // them in.
    QTest::newRow("rename") << "renameProfileButton"
                            << "text:Office" << rename << QStringList{"Work", "Office"}
                            << "Rename profile";
    // The blanks are removed before the comparison, so " Work " equals the active name and there
    // is nothing to request.
    QTest::newRow("rename to same name")
        << "renameProfileButton"
        << "text: Work " << rename << QStringList{} << "Rename profile";
    QTest::newRow("delete confirmed") << "deleteProfileButton"
                                      << "yes" << remove << QStringList{"Work"} << "Delete profile";
    QTest::newRow("delete declined") << "deleteProfileButton"
                                     << "no" << remove << QStringList{} << "Delete profile";
}

void TestMainWindow::profile_dialogs() {
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, signal);
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    load(sample_profile());

    // The click further down does not return until its dialog has been closed, so the answer must
    // be queued and the answerer started before it. Starting it afterwards would leave the test
    // waiting in the dialog.
    ModalAnswerer answerer;
    if (answer.startsWith("text:"))
        answerer.answer_text(answer.mid(5));
    else if (answer == "yes")
        answerer.answer_button(QMessageBox::Yes);
    else if (answer == "no")
        answerer.answer_button(QMessageBox::No);
    else
        answerer.answer_reject();
    answerer.start();

    QSignalSpy spy(m_view.get(), signal_of(m_view.get(), signal.toLatin1().constData()));
    auto* tool = m_view->findChild<QToolButton*>(button);
    // The tool buttons are found by object name, so the names in the table must match those the
    // profile bar sets. This check stops the run before a null pointer is clicked.
    QVERIFY(tool);
    QTest::mouseClick(tool, Qt::LeftButton);

    // Exactly one dialog may appear. A second one, for example a complaint after a blank name,
    // would raise the count.
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.seen().at(0).title, title);
    if (arguments.isEmpty()) {
        QCOMPARE(spy.size(), 0);
    } else {
        // The arguments are turned into strings and compared as one list, so a missing, extra or
        // swapped argument fails as clearly as a wrong value.
        QCOMPARE(spy.size(), 1);
        QStringList got;
        for (const QVariant& v : spy.at(0))
            got.append(v.toString());
        QCOMPARE(got, arguments);
    }
}

// ---- spaces ---------------------------------------------------------------------------------

void TestMainWindow::space_segments() {
    load(sample_profile());
    SpaceSelector* spaces = m_view->space_selector();
    QCOMPARE(spaces->segment(1)->text(), QStringLiteral("Media"));
    QSignalSpy changed(m_view.get(), &View::space_changed);

    // The click is a request and nothing more. A checkable button marks itself when clicked, so
    // the selector has to put the mark back on space 0 until the switch is confirmed by
    // update_space_indicators().
    QTest::mouseClick(spaces->segment(2), Qt::LeftButton);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 2);
    // Until the profile says space 2 is active, space 0 stays marked.
    QVERIFY(spaces->segment(0)->isChecked());
    QVERIFY(!spaces->segment(2)->isChecked());

    QTest::mouseClick(spaces->segment(0), Qt::LeftButton); // the active one: nothing to do
    QCOMPARE(changed.size(), 1);

    m_view->update_space_indicators(2, sample_profile().space_names);
    QVERIFY(spaces->segment(2)->isChecked());
    QCOMPARE(changed.size(), 1);
}

void TestMainWindow::space_rename() {
    load(sample_profile());
    QSignalSpy renamed(m_view.get(), &View::rename_space_requested);
    // The answers are used in the order they are queued, so they must match the order of the
    // gestures below: the rename button, then a double click on segment 4, then one on segment 3.
    ModalAnswerer answerer;
    answerer.answer_text("  Streaming ");
    answerer.answer_text("Games"); // unchanged name: no request
    answerer.answer_text("Voice");
    answerer.start();

    QTest::mouseClick(m_view->space_selector()->rename_button(), Qt::LeftButton);
    // The polling comparison keeps the event loop running until the count matches, so it also
    // passes if the dialog opens after the click has returned. The button renames the active
    // space, here 0, and the name arrives trimmed.
    QTRY_COMPARE(renamed.size(), 1);
    QCOMPARE(renamed.at(0).at(0).toInt(), 0);
    QCOMPARE(renamed.at(0).at(1).toString(), QStringLiteral("Streaming"));

    QTest::mouseDClick(m_view->space_selector()->segment(4), Qt::LeftButton);
    // A count of 2 shows that the dialog did open for "Games" and was accepted. The missing signal
    // therefore comes from the unchanged name and not from a gesture that was ignored.
    QCOMPARE(answerer.count(), 2);
    QCOMPARE(renamed.size(), 1);

    QTest::mouseDClick(m_view->space_selector()->segment(3), Qt::LeftButton);
    QCOMPARE(renamed.size(), 2);
    QCOMPARE(renamed.at(1).at(0).toInt(), 3);
    QCOMPARE(renamed.at(1).at(1).toString(), QStringLiteral("Voice"));
    QCOMPARE(answerer.seen().at(2).title, QStringLiteral("Rename space"));
}

// ---- grid -----------------------------------------------------------------------------------

void TestMainWindow::grid_click_data() {
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expected");
    QTest::newRow("first key of space 1") << 0 << 0 << 0;
    // The id is the space times 9 plus the position, both counted from 0: 1 * 9 + 4 = 13. The last
    // row gives 4 * 9 + 8 = 44, the highest button id. The row names count spaces from 1.
    QTest::newRow("centre of space 2") << 1 << 4 << 13;
    QTest::newRow("last key of space 5") << 4 << 8 << 44;
}

void TestMainWindow::grid_click() {
    QFETCH(int, space);
    QFETCH(int, position);
    QFETCH(int, expected);
    Profile profile = sample_profile();
    profile.active_space = space;
    load(profile);
    QSignalSpy clicked(m_view.get(), &View::grid_button_clicked);
    // Cells are addressed by their position in the visible space, while the signal carries the
    // global id. The first check shows that the cell itself already knows the id for the active
    // space, before any click.
    GridButtonWidget* cell = m_view->grid_panel()->cell(position);
    QCOMPARE(cell->global_id(), expected);
    QTest::mouseClick(cell, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), expected);
}

void TestMainWindow::grid_selection_and_look() {
    Profile profile = sample_profile();
    Button with_icon = make_button(4, "Starred", keys_action("F5"));
    with_icon.icon = QStringLiteral(":/icons/buttons/star.png");
    profile.buttons.insert_or_assign(4, with_icon);
    load(profile);
    GridPanel* grid = m_view->grid_panel();

    // All the cells are checked and not just cell 2, so a selection that is added without removing
    // another would be noticed.
    m_view->set_selected_button_in_grid(2);
    for (int position = 0; position < GridPanel::CELLS; ++position)
        QCOMPARE(grid->cell(position)->is_selected(), position == 2);
    m_view->set_selected_button_in_grid(std::nullopt);
    QVERIFY(!grid->cell(2)->is_selected());

    // Active, inactive and iconed cells draw differently, and a selected one differs again.
    auto picture = [](QWidget* w) { return w->grab().toImage(); };
    // Id 0 is filled by sample_profile() and id 1 is not, which gives one active and one inactive
    // cell side by side.
    GridButtonWidget* active = grid->cell(0);
    GridButtonWidget* inactive = grid->cell(1);
    QVERIFY(active->button().is_active);
    QVERIFY(!inactive->button().is_active);
    QVERIFY(inactive->toolTip().contains("not in use"));
    QVERIFY(picture(active) != picture(inactive));
    // The same cell is compared with itself before and after the selection, so the frame of the
    // selection is the only thing that can make the pictures differ.
    const QImage before = picture(grid->cell(4));
    m_view->set_selected_button_in_grid(4);
    QVERIFY(picture(grid->cell(4)) != before);

    // A single update redraws just that cell, also in the mini grid.
    m_view->update_single_button_display(make_button(1, "Now used", keys_action("F1")));
    QVERIFY(grid->cell(1)->button().is_active);
    QCOMPARE(grid->cell(1)->button().name, QStringLiteral("Now used"));
    // One from another space is kept for later and changes nothing visible.
    m_view->update_single_button_display(make_button(20, "Elsewhere", keys_action("F2")));
    for (int position = 0; position < GridPanel::CELLS; ++position)
        QVERIFY(grid->cell(position)->button().name != "Elsewhere");
    // Id 20 is position 2 of space 2 (2 * 9 + 2), while space 0 is shown. The panel must still
    // store the button, since it holds the buttons of all spaces and not just the nine that are
    // visible.
    QCOMPARE(grid->button(20)->name, QStringLiteral("Elsewhere"));
}

void TestMainWindow::a_button_without_content_is_drawn_empty_data() {
    QTest::addColumn<Button>("button");
    QTest::addColumn<bool>("empty");
    QTest::newRow("nothing") << make_button(3, QString(), std::nullopt) << true;
    QTest::newRow("blank name") << make_button(3, "   ", std::nullopt) << true;
    // An entry is stored under SINGLE_CLICK here, so asking whether the button has any action
    // entry is not enough; the type has to be looked at too.
    QTest::newRow("stored action of no type")
        << make_button(3, QString(), Action(ActionType::NONE)) << true;
    QTest::newRow("a name") << make_button(3, "Named", std::nullopt) << false;
    QTest::newRow("an action") << make_button(3, QString(), keys_action("F3")) << false;
    // A button with nothing on a single click but something on a double click has content. The
    // lambda is called on the spot because the row needs a button that make_button() cannot build
    // in one step.
    QTest::newRow("an action of another trigger") << [] {
        Button button = make_button(3, QString(), std::nullopt);
        button.actions.insert("DOUBLE_CLICK", keys_action("F3"));
        return button;
    }() << false;
    QTest::newRow("an icon") << [] {
        Button button = make_button(3, QString(), std::nullopt);
        button.icon = QStringLiteral(":/icons/buttons/star.png");
        return button;
    }() << false;
}

void TestMainWindow::a_button_without_content_is_drawn_empty() {
    // A click on an empty slot puts it into use and stores nothing else: in the grid and in the
    // live keypad it looks as it did before, until it is given something.
    QFETCH(Button, button);
    // The expectation works both ways: true demands identical pictures, false demands different
    // ones. Rows with content thus guard against a cell that draws everything as empty.
    QFETCH(bool, empty);
    load(sample_profile());
    GridButtonWidget* cell = m_view->grid_panel()->cell(3);
    MiniGridWidget* mini = m_view->mini_grid_widget;
    // The pointer over the cell could change how it is drawn and with it the comparison, so this
    // case is ruled out first. Id 3 is odd, so the sample profile has put nothing there.
    QVERIFY(!cell->underMouse());

    // The same button is drawn twice and differs in is_active alone. The first pictures serve as
    // the reference, so the test does not depend on what an empty key looks like in detail.
    button.is_active = false;
    m_view->update_single_button_display(button);
    const QImage unused_cell = cell->grab().toImage();
    const QImage unused_key = mini->grab().toImage();
    button.is_active = true;
    m_view->update_single_button_display(button);
    QCOMPARE(cell->grab().toImage() == unused_cell, empty);
    QCOMPARE(mini->grab().toImage() == unused_key, empty);
    // Shows that the second update arrived. Otherwise equal pictures could also mean that the cell
    // had kept the inactive button.
    QVERIFY(cell->button().is_active);
}

void TestMainWindow::grid_context_menu_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("copy");
    QTest::newRow("copy") << "Copy button" << true;
    QTest::newRow("paste") << "Paste button here" << false;
}

void TestMainWindow::grid_context_menu() {
    QFETCH(QString, entry);
    QFETCH(bool, copy);
    Profile profile = sample_profile();
    profile.active_space = 1;
    load(profile);
    QSignalSpy copied(m_view->grid_panel_signals, &GridPanelSignals::copy_button_requested);
    QSignalSpy pasted(m_view->grid_panel_signals, &GridPanelSignals::paste_button_requested);

    // The menu runs its own loop; a timer answers it once it is open.
    QStringList offered;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // Stopped before the key is sent, because closing the menu runs events in which the timer
        // could fire again.
        poll.stop();
        for (QAction* action : menu->actions()) {
            // The texts are collected here and compared after the menu has closed. A failing
            // QCOMPARE returns from the function it stands in, which in this lambda would leave
            // the menu open and the test function unaware.
            offered.append(action->text());
            if (action->text() == entry)
                menu->setActiveAction(action);
        }
        // Return triggers the entry made active in the loop and closes the menu, which ends its
        // event loop and lets sendEvent() below return.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll.start(10);
    GridButtonWidget* cell = m_view->grid_panel()->cell(5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell->rect().center(),
                            cell->mapToGlobal(cell->rect().center()));
    QApplication::sendEvent(cell, &event);

    QCOMPARE(offered, (QStringList{"Copy button", "Paste button here"}));
    // One of the two spies must have the request and the other must stay empty, so a menu with
    // swapped entries fails in both rows. Position 5 of space 1 is button 1 * 9 + 5 = 14.
    QSignalSpy& hit = copy ? copied : pasted;
    QSignalSpy& other = copy ? pasted : copied;
    QCOMPARE(hit.size(), 1);
    QCOMPARE(hit.at(0).at(0).toInt(), 14);
    QCOMPARE(other.size(), 0);
}

// ---- editor ---------------------------------------------------------------------------------

void TestMainWindow::editor_save_by_type_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("key");    // parameter to check; empty: no action at all
    QTest::addColumn<QVariant>("value"); // invalid: the key must be absent

    // Typed with lower case and uneven blanks, the combination must be saved in canonical form, so
    // that the stored text does not depend on how the user wrote it.
    QTest::newRow("keys, written freely") << int(ActionType::KEYSTROKE) << "keysEdit"
                                          << "ctrl + shift+c"
                                          << "keys" << QVariant("Ctrl+Shift+C");
    QTest::newRow("text") << int(ActionType::WRITE_TEXT) << "textEdit"
                          << "¡Hola, señor!"
                          << "text" << QVariant("¡Hola, señor!");
    // The input is the text shown in the list, while the stored value is the string that
    // enum_value() gives for the control.
    QTest::newRow("media") << int(ActionType::MEDIA_CONTROL) << "mediaCombo"
                           << "Mute"
                           << "control" << QVariant(enum_value(MediaControl::MUTE));
    QTest::newRow("web address") << int(ActionType::OPEN_URL) << "urlEdit"
                                 << " https://example.com/docs "
                                 << "url" << QVariant("https://example.com/docs");
    QTest::newRow("program") << int(ActionType::RUN_PROGRAM) << "programEdit"
                             << "C:/Tools/notes.exe"
                             << "path" << QVariant("C:/Tools/notes.exe");
    QTest::newRow("command") << int(ActionType::SYSTEM_COMMAND) << "commandEdit"
                             << "echo hola > out.txt"
                             << "command" << QVariant("echo hola > out.txt");
    QTest::newRow("screenshot to a folder") << int(ActionType::SCREENSHOT) << "screenshotFolderEdit"
                                            << "D:/Shots"
                                            << "path" << QVariant("D:/Shots");
    // An empty folder must leave the "path" key out altogether. Storing an empty string would be a
    // different result, and the invalid QVariant is what makes the test tell them apart.
    QTest::newRow("screenshot to the desktop")
        << int(ActionType::SCREENSHOT) << "screenshotFolderEdit"
        << ""
        << "path" << QVariant();
    QTest::newRow("pause") << int(ActionType::DELAY) << "delaySpin"
                           << "250"
                           << "delay_ms" << QVariant(250);
    // For this row the saved button must have no SINGLE_CLICK entry at all, not an entry of type
    // NONE.
    QTest::newRow("no action") << int(ActionType::NONE) << ""
                               << ""
                               << "" << QVariant();
}

void TestMainWindow::editor_save_by_type() {
    QFETCH(int, type);
    QFETCH(QString, field);
    QFETCH(QString, input);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    load(sample_profile());
    // The loaded button differs from the wanted result in name, active flag and action, so that a
    // correct save proves that each of the three was taken from the widgets.
    m_view->button_editor_panel->load_button_config(
        make_button(3, "Old", std::nullopt, false)); // an unused button without action
    ActionParametersEditor* params = m_view->button_editor_panel->parameters_editor();
    QSignalSpy saved(m_view.get(), &View::button_config_changed);

    QLineEdit* name = m_view->button_editor_panel->name_edit();
    name->selectAll();
    // The blanks around the name must be gone in the saved button. The click that follows turns
    // the flag from false to true, which works because the button was loaded as inactive.
    QTest::keyClicks(name, "  Mine ");
    QTest::mouseClick(m_view->button_editor_panel->active_check(), Qt::LeftButton);
    // The entry is looked up by the type stored as its data, so the order and wording of the list
    // can change without breaking the test. The type is set before the field is searched and
    // filled, as a user would do it.
    params->type_combo()->setCurrentIndex(params->type_combo()->findData(type));
    // The table names a field and this chain finds out which kind of widget it is, as each kind
    // has to be filled in its own way.
    if (auto* line = params->findChild<QLineEdit*>(field)) {
        line->selectAll();
        QTest::keyClicks(line, input);
    } else if (auto* text = params->findChild<QPlainTextEdit*>(field)) {
        text->insertPlainText(input); // as pasted: key clicks cannot type "ñ"
    } else if (auto* combo = params->findChild<QComboBox*>(field)) {
        combo->setCurrentIndex(combo->findText(input));
    } else if (auto* spin = params->findChild<QSpinBox*>(field)) {
        // Selecting first makes the typed digits replace the present value instead of being added
        // to it.
        spin->selectAll();
        QTest::keyClicks(spin, input);
    }
    QVERIFY(m_view->button_editor_panel->has_unsaved_changes());
    QTest::mouseClick(m_view->button_editor_panel->save_button(), Qt::LeftButton);

    QCOMPARE(saved.size(), 1);
    const Button button = saved.at(0).at(0).value<Button>();
    QCOMPARE(button.global_id, 3);
    QCOMPARE(button.name, QStringLiteral("Mine"));
    QVERIFY(button.is_active);
    if (key.isEmpty()) {
        QVERIFY(!button.actions.contains(Button::SINGLE_CLICK));
        return;
    }
    const Action action = button.actions.value(Button::SINGLE_CLICK);
    QCOMPARE(int(action.action_type), type);
    // An invalid value demands the absence of the key. Numbers are compared as integers and the
    // rest as strings, so a pause stored as the text "250" would not be confused with the number.
    if (!value.isValid()) {
        QVERIFY(!action.parameters.contains(key));
    } else if (value.typeId() == QMetaType::Int) {
        QCOMPARE(action.parameters.value(key).to_integer(), value.toInt());
    } else {
        QCOMPARE(action.parameters.value(key).to_string(), value.toString());
    }
}

void TestMainWindow::editor_validation_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("complaint"); // part of the message; empty: saves
    QTest::newRow("unknown key") << int(ActionType::KEYSTROKE) << "keysEdit"
                                 << "Ctrl+F21"
                                 << "F21";
    // Nothing but a separator and blanks is left with no key at all, which must give its own
    // complaint and not an empty combination that saves.
    QTest::newRow("no keys") << int(ActionType::KEYSTROKE) << "keysEdit"
                             << " + "
                             << "key";
    QTest::newRow("punctuation is a key") << int(ActionType::KEYSTROKE) << "keysEdit"
                                          << "Ctrl+;"
                                          << "";
    QTest::newRow("named key in any case") << int(ActionType::KEYSTROKE) << "keysEdit"
                                           << "shift+pageup"
                                           << "";
    QTest::newRow("recorder's name for Print Screen") << int(ActionType::KEYSTROKE) << "keysEdit"
                                                      << "Alt+PrintScreen"
                                                      << "";
    // Blanks around a plus sign are forgiven, as the saving test shows with "ctrl + shift+c", but
    // one inside a name is not. The complaint has to quote the name as typed, "Page Up", while
    // "pageup" from the row above is accepted.
    QTest::newRow("space inside a name") << int(ActionType::KEYSTROKE) << "keysEdit"
                                         << "Page Up"
                                         << "Page Up";
    QTest::newRow("no address") << int(ActionType::OPEN_URL) << "urlEdit"
                                << "  "
                                << "web address";
    // This type has no single field to fill; it fails because the list of steps is still empty.
    QTest::newRow("no steps") << int(ActionType::MACRO) << ""
                              << ""
                              << "step";
}

void TestMainWindow::editor_validation() {
    QFETCH(int, type);
    QFETCH(QString, field);
    QFETCH(QString, input);
    QFETCH(QString, complaint);
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    editor->load_button_config(make_button(0, "B", std::nullopt));
    ActionParametersEditor* params = editor->parameters_editor();
    params->type_combo()->setCurrentIndex(params->type_combo()->findData(type));
    if (auto* line = params->findChild<QLineEdit*>(field))
        QTest::keyClicks(line, input);
    QSignalSpy saved(m_view.get(), &View::button_config_changed);
    QTest::mouseClick(editor->save_button(), Qt::LeftButton);

    // An accepted input must both send the button and leave no message behind, so a stale
    // complaint next to a successful save would fail here.
    if (complaint.isEmpty()) {
        QCOMPARE(saved.size(), 1);
        QVERIFY(editor->validation_text().isEmpty());
        return;
    }
    QCOMPARE(saved.size(), 0);
    QVERIFY2(editor->validation_text().contains(complaint), qPrintable(editor->validation_text()));
    // Nothing typed is lost, and the message goes once the input is right.
    QVERIFY(editor->has_unsaved_changes());
    // The type NONE needs no input, so any complaint about the earlier type has lost its ground.
    // The message must go with the change itself and not with the next attempt to save.
    params->type_combo()->setCurrentIndex(params->type_combo()->findData(int(ActionType::NONE)));
    QVERIFY(editor->validation_text().isEmpty());
}

void TestMainWindow::editor_keeps_unknown_parameters_and_device_actions() {
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    QSignalSpy saved(m_view.get(), &View::button_config_changed);

    // Parameters the editor does not show survive an edit of the ones it does.
    Action keys = keys_action("Ctrl+K");
    // "note" stands for a parameter without a field in the editor. The save must therefore start
    // from the loaded parameters and replace those it shows; building the action from the fields
    // alone would lose this one.
    keys.parameters.insert("note", "kept");
    editor->load_button_config(make_button(6, "Keys", keys));
    QVERIFY(!editor->has_unsaved_changes());
    QLineEdit* field = editor->parameters_editor()->keys_edit();
    field->selectAll();
    QTest::keyClicks(field, "Ctrl+L");
    editor->save();
    QCOMPARE(saved.size(), 1);
    Action got = saved.at(0).at(0).value<Button>().actions.value(Button::SINGLE_CLICK);
    QCOMPARE(got.parameters.value("keys").to_string(), QStringLiteral("Ctrl+L"));
    QCOMPARE(got.parameters.value("note").to_string(), QStringLiteral("kept"));

    // A Pro device's own action type is shown but kept exactly, other triggers too.
    Button layered = make_button(
        7, "Layer",
        Action(ActionType::LAYER, JsonObject{{"layer_action", "TO"}, {"layer_target", 2}}));
    // A second trigger beside the single click, for which the saved button must be a changed copy
    // of the loaded one. A button built from the visible fields would drop it.
    layered.actions.insert("DOUBLE_CLICK", keys_action("F9"));
    editor->load_button_config(layered);
    QVERIFY(!editor->has_unsaved_changes());
    QCOMPARE(editor->parameters_editor()->current_type(), ActionType::LAYER);
    QLineEdit* name = editor->name_edit();
    // The name is the only thing edited, so the button is really saved and not skipped as
    // unchanged, while the layer action passes through a save it took no part in.
    name->selectAll();
    QTest::keyClicks(name, "Layer 2");
    editor->save();
    QCOMPARE(saved.size(), 2);
    const Button stored = saved.at(1).at(0).value<Button>();
    // The whole action is compared, type and parameters together, so that a changed parameter
    // type, such as 2 turned into "2", has a chance to show as well.
    QCOMPARE(stored.actions.value(Button::SINGLE_CLICK),
             layered.actions.value(Button::SINGLE_CLICK));
    QCOMPARE(stored.actions.value("DOUBLE_CLICK"), keys_action("F9"));

    // A loaded button that only differs in spelling from what the editor would write is not
    // "changed".
    editor->load_button_config(make_button(8, "Lower", keys_action("ctrl + c")));
    QVERIFY(!editor->has_unsaved_changes());
}

void TestMainWindow::virtual_keyboard_request_and_display() {
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    editor->load_button_config(make_button(2, "Task manager", keys_action("ctrl+alt+delete")));
    QSignalSpy requested(editor, &ButtonEditorPanel::open_virtual_keyboard_requested);
    QTest::mouseClick(editor->parameters_editor()->keyboard_button(), Qt::LeftButton);
    QCOMPARE(requested.size(), 1);
    // The stored text "ctrl+alt+delete" is handed over as separate key names in canonical
    // spelling, the form in which the dialog takes its starting keys.
    QCOMPARE(requested.at(0).at(0).toStringList(), (QStringList{"Ctrl", "Alt", "Delete"}));

    // The result of the dialog counts as an edit by the user and leaves the button unsaved. This
    // differs from update_single_button_display(), which brings stored content and leaves a clean
    // editor clean.
    editor->update_keystroke_display({"Ctrl", "Shift", "Esc"});
    QCOMPARE(editor->parameters_editor()->keys_edit()->text(), QStringLiteral("Ctrl+Shift+Esc"));
    QVERIFY(editor->has_unsaved_changes());
    QSignalSpy saved(m_view.get(), &View::button_config_changed);
    QTest::mouseClick(editor->save_button(), Qt::LeftButton);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.at(0).at(0).value<Button>().actions.value(Button::SINGLE_CLICK),
             keys_action("Ctrl+Shift+Esc"));
}

void TestMainWindow::virtual_keyboard_round_trip() {
    // The core's handling of the request: the dialog built with the current keys and the
    // window, its result wired to the editor, run modally, released.
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    // The signal is handled directly, so the whole life of the dialog takes place inside the click
    // on the keyboard button further down. That is why the answerer has to be running by then.
    connect(editor, &ButtonEditorPanel::open_virtual_keyboard_requested, this,
            [this, editor](const QStringList& current) {
                auto* dialog = new VirtualKeyboardDialog(current, m_view.get());
                connect(dialog, &VirtualKeyboardDialog::combination_selected, editor,
                        &ButtonEditorPanel::update_keystroke_display);
                dialog->exec();
                // The dialog is released through the event loop, so it stays valid until control
                // has left the handlers that were running when it closed.
                dialog->deleteLater();
            });
    editor->load_button_config(make_button(1, "Find", keys_action("Ctrl+F")));

    QStringList shown;
    ModalAnswerer answerer;
    answerer.answer_with([&](QWidget* dialog) {
        auto* keyboard = qobject_cast<VirtualKeyboardDialog*>(dialog);
        // Returning false declines a window that is not the keyboard dialog, so that a different
        // modal window is not taken for it.
        if (!keyboard)
            return false;
        // Read before any key is clicked, so it shows what the dialog started with.
        shown = keyboard->combination();
        QTest::mouseClick(keyboard->key_button("Shift"), Qt::LeftButton);
        // The modifier Shift is added to Ctrl, while the ordinary key H takes the place of F. The
        // result is Ctrl+Shift+H and not Ctrl+Shift+F+H.
        QTest::mouseClick(keyboard->key_button("H"), Qt::LeftButton);
        QTest::mouseClick(keyboard->accept_button(), Qt::LeftButton);
        return true;
    });
    answerer.start();
    QTest::mouseClick(editor->parameters_editor()->keyboard_button(), Qt::LeftButton);

    QCOMPARE(answerer.count(), 1);
    QCOMPARE(shown, (QStringList{"Ctrl", "F"}));
    QCOMPARE(editor->parameters_editor()->keys_edit()->text(), QStringLiteral("Ctrl+Shift+H"));
}

void TestMainWindow::icon_choice_and_removal() {
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    editor->load_button_config(make_button(12, "Mic", keys_action("F8")));
    QSignalSpy chosen(m_view.get(), &View::select_button_icon_requested);
    QSignalSpy removed(m_view.get(), &View::remove_button_icon_requested);
    // The button was loaded without an icon, so there is nothing to remove yet. The enabled state
    // of this button is used below as the sign of whether the editor knows of an icon.
    QVERIFY(!editor->remove_icon_button()->isEnabled());

    QToolButton* builtin = editor->builtin_icon_button(":/icons/buttons/mic.png");
    QVERIFY(builtin);
    QVERIFY(!builtin->icon().isNull());
    builtin->click();
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 12);
    QCOMPARE(chosen.at(0).at(1).toString(), QStringLiteral(":/icons/buttons/mic.png"));
    // Nothing changes in the editor until the stored icon comes back.
    QVERIFY(!editor->remove_icon_button()->isEnabled());
    // Stands in for the answer that follows a stored icon. The icon is already stored at this
    // point, so its arrival must not count as an unsaved change.
    m_view->update_button_icon_in_editor(QStringLiteral(":/icons/buttons/mic.png"));
    QVERIFY(editor->remove_icon_button()->isEnabled());
    QVERIFY(!editor->has_unsaved_changes());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("my icon.png");
    // A real picture is written to disk, so the path handed to the dialog belongs to a readable
    // file. The blank in the file name checks that the path is passed on as it is.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(file));
    ModalAnswerer answerer;
    answerer.answer_file(file);
    answerer.start();
    editor->icon_from_file_action()->trigger();
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(chosen.size(), 2);
    QCOMPARE(chosen.at(1).at(1).toString(), file);

    // The button is still enabled because of the icon set above: choosing the file has sent a
    // request, but no new icon has come back. Removing is also just a request, completed by the
    // empty optional below.
    QTest::mouseClick(editor->remove_icon_button(), Qt::LeftButton);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).toInt(), 12);
    m_view->update_button_icon_in_editor(std::nullopt);
    QVERIFY(!editor->remove_icon_button()->isEnabled());
}

void TestMainWindow::icon_menu_shows_pictures_then_file_entry() {
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    editor->load_button_config(make_button(3, "Mail", keys_action("F3")));
    QMenu* menu = editor->choose_icon_button()->menu();
    QVERIFY(menu);
    // Opened twice: the pictures' grid comes first, once, and the file entry stays last.
    for (int round = 0; round < 2; ++round) {
        // popup() returns at once, unlike exec(), so the menu can be examined while it is open.
        // Contents that are built on opening would show up here, and a second round would reveal
        // entries added twice.
        menu->popup(QPoint(0, 0));
        const QList<QAction*> actions = menu->actions();
        // The picture grid, the separator and the file entry make three, in both rounds.
        QCOMPARE(actions.size(), 3);
        auto* grid = qobject_cast<QWidgetAction*>(actions.at(0));
        QVERIFY(grid);
        QCOMPARE(grid->defaultWidget()->findChildren<QToolButton*>().size(), 24);
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(actions.at(2), editor->icon_from_file_action());
        // The button that the editor hands out for a built-in icon must be the one inside the
        // menu, so that a click on it in other tests is a click on what the user sees.
        QCOMPARE(editor->builtin_icon_button(":/icons/buttons/mail.png")->parentWidget(),
                 grid->defaultWidget());
        menu->close();
    }
}

void TestMainWindow::editor_takes_pasted_update() {
    load(sample_profile());
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    Button old = make_button(4, "Old", keys_action("Ctrl+A"));
    old.icon = QStringLiteral(":/icons/buttons/star.png");
    editor->load_button_config(old);

    // A paste onto the button being edited: name, actions and the default icon arrive.
    Button pasted(4);
    // The button is built from nothing but its id, so it has no icon. The star of the old button
    // must therefore disappear from the editor too, which the disabled remove button shows.
    pasted.name = "Pasted";
    pasted.is_active = true;
    pasted.actions.insert(Button::SINGLE_CLICK,
                          Action(ActionType::WRITE_TEXT, JsonObject{{"text", "hello"}}));
    // The editor holds button 4 without unsaved edits, so the update may replace its content. The
    // test with a typed name below shows the other case, where the user's text wins.
    m_view->update_single_button_display(pasted);

    QCOMPARE(editor->name_edit()->text(), QStringLiteral("Pasted"));
    QCOMPARE(editor->parameters_editor()->current_type(), ActionType::WRITE_TEXT);
    QCOMPARE(editor->parameters_editor()->text_edit()->toPlainText(), QStringLiteral("hello"));
    QVERIFY(!editor->remove_icon_button()->isEnabled());
    QVERIFY(!editor->has_unsaved_changes());
    QCOMPARE(m_view->grid_panel()->cell(4)->button().name, QStringLiteral("Pasted"));

    // A later save carries the pasted content, not the old.
    QTest::mouseClick(editor->active_check(), Qt::LeftButton);
    QSignalSpy saved(m_view.get(), &View::button_config_changed);
    QTest::mouseClick(editor->save_button(), Qt::LeftButton);
    QCOMPARE(saved.size(), 1);
    const Button got = saved.at(0).at(0).value<Button>();
    QCOMPARE(got.name, QStringLiteral("Pasted"));
    // The whole map of actions is compared, so nothing of the old Ctrl+A may remain beside the
    // pasted text. The icon must be gone from the saved button as well, and the flag is false
    // because of the one click on the check box.
    QCOMPARE(got.actions, pasted.actions);
    QVERIFY(!got.has_icon());
    QVERIFY(!got.is_active);

    // The same through a whole refresh of the grid.
    Profile refreshed = sample_profile();
    refreshed.buttons.insert_or_assign(4, make_button(4, "Refreshed", keys_action("F4")));
    // Loading the button again removes the edited flag state, so the editor is clean and the
    // refresh is allowed to replace what it shows.
    editor->load_button_config(pasted);
    m_view->update_buttons_display(refreshed.buttons, 0);
    QCOMPARE(editor->name_edit()->text(), QStringLiteral("Refreshed"));
    QCOMPARE(editor->parameters_editor()->keys_edit()->text(), QStringLiteral("F4"));

    // An update of another button leaves the editor alone.
    m_view->update_single_button_display(make_button(5, "Other", keys_action("F5")));
    QCOMPARE(editor->name_edit()->text(), QStringLiteral("Refreshed"));
}

void TestMainWindow::editor_keeps_own_edits_when_icon_changes() {
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    const Button stored = make_button(9, "Stored", keys_action("Ctrl+S"));
    editor->load_button_config(stored);
    QLineEdit* name = editor->name_edit();
    name->selectAll();
    QTest::keyClicks(name, "Typed, not saved");

    // The icon flow: the store's button (without the typed name) comes back with its icon.
    Button with_icon = stored;
    with_icon.icon = QStringLiteral(":/icons/buttons/star.png");
    m_view->update_button_icon_in_editor(with_icon.icon);
    // This button still carries the name "Stored". The editor must take the icon from it and leave
    // the typed name alone, although the update is for the very button it is editing.
    m_view->update_single_button_display(with_icon);

    QCOMPARE(name->text(), QStringLiteral("Typed, not saved"));
    QVERIFY(editor->has_unsaved_changes());
    QSignalSpy saved(m_view.get(), &View::button_config_changed);
    // The saved button is put together from three sources: the name typed by the user, the icon
    // that came in from outside and the action as it was loaded.
    editor->save();
    QCOMPARE(saved.size(), 1);
    const Button got = saved.at(0).at(0).value<Button>();
    QCOMPARE(got.name, QStringLiteral("Typed, not saved"));
    QCOMPARE(got.icon, with_icon.icon);
    QCOMPARE(got.actions, stored.actions);
}

void TestMainWindow::an_icon_that_is_no_regular_file_is_drawn_unreadable() {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("button_4.png");
    // A named pipe carries the name of a picture file. Opening a pipe for reading normally blocks
    // until something writes to it, which would freeze the window, so the code has to find out
    // what kind of file it is before opening it.
    FifoWatch watch(pipe);
    QVERIFY(watch.made());
    Profile profile = sample_profile();
    Button piped = make_button(4, "Piped", keys_action("F5"));
    piped.icon = pipe;
    profile.buttons.insert_or_assign(4, piped);
    load(profile);
    // Brings in the third place that shows the icon, after the grid and the mini grid filled by
    // load().
    m_view->button_editor_panel->load_button_config(piped);

    GridButtonWidget* cell = m_view->grid_panel()->cell(4);
    const QString unreadable = QStringLiteral("The icon file cannot be read: ") + pipe;
    QVERIFY2(cell->toolTip().contains(unreadable), qPrintable(cell->toolTip()));
    // Grabbing forces the widgets to paint. An icon that was read as late as during painting would
    // otherwise escape the check at the end.
    cell->grab();
    m_view->mini_grid_widget->grab();
    auto* preview = m_view->button_editor_panel->findChild<QLabel*>("iconPreview");
    QVERIFY(preview);
    QCOMPARE(preview->toolTip(), unreadable);
    preview->grab();
    // Comes last, so that it covers loading, tool tips and painting in the grid, the mini grid and
    // the editor's preview.
    QVERIFY(!watch.was_opened());
}

void TestMainWindow::editor_cleared_on_profile_switch_not_on_rename() {
    load(sample_profile());
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    // The grid and the editor are set separately, because the window does not load the editor by
    // itself when a cell is selected here.
    m_view->set_selected_button_in_grid(2);
    editor->load_button_config(sample_profile().buttons.at(2));

    // Renaming the active profile loads it again under its new name: same buttons.
    connect(m_view.get(), &View::rename_profile_requested, this,
            [this](const QString&, const QString& new_name) {
                // Plays the part of the core after a rename: the list with the new name comes
                // first and the active name second, as in load(). The handler runs inside the
                // click on the rename button, so the checks below can follow directly.
                m_view->update_profiles_list({new_name, "Other"});
                m_view->set_active_profile(new_name);
            });
    ModalAnswerer answerer;
    answerer.answer_text("Office");
    answerer.start();
    QTest::mouseClick(m_view->profile_bar()->rename_button(), Qt::LeftButton);
    QCOMPARE(m_view->profile_bar()->active(), QStringLiteral("Office"));
    QCOMPARE(editor->current_button_id(), std::optional<int>(2));
    QVERIFY(m_view->grid_panel()->cell(2)->is_selected());

    // Another profile: the editor's button belonged to the old one.
    m_view->set_active_profile("Other");
    // This is the same call that ended the rename, but no rename request came before it. The new
    // name therefore means a different set of buttons, and both the editor and the selection must
    // let go of the old one.
    QCOMPARE(editor->current_button_id(), std::nullopt);
    QVERIFY(!editor->is_button_selected());
    QVERIFY(!m_view->grid_panel()->cell(2)->is_selected());
}

void TestMainWindow::a_switch_from_the_keypad_keeps_unsaved_edits() {
    const Profile profile = sample_profile();
    load(profile);
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    editor->load_button_config(profile.buttons.at(2));
    editor->name_edit()->setText(QStringLiteral("Edited"));

    // The keypad's navigation buttons switch spaces without asking: the edits still belong to
    // their button and stay in the editor.
    m_view->update_buttons_display(profile.buttons, 1);
    // Space 1 shows buttons 9 to 17, so button 2 is no longer visible in the grid. The editor must
    // keep it nevertheless, because dropping it would lose the typed name.
    QCOMPARE(editor->current_button_id(), std::optional<int>(2));
    QCOMPARE(editor->name_edit()->text(), QStringLiteral("Edited"));

    // Once saved (or with nothing unsaved) the next switch clears it. The stored button comes
    // back as the core hands it back after the store wrote it.
    connect(m_view.get(), &View::button_config_changed, this,
            [this](const Button& b) { m_view->update_single_button_display(b); });
    // The save sends the button, the handler above returns it as stored, and the editor becomes
    // clean, all within this call. The switch to space 2 then finds nothing worth keeping and
    // clears the editor.
    QVERIFY(editor->save());
    m_view->update_buttons_display(profile.buttons, 2);
    QCOMPARE(editor->current_button_id(), std::nullopt);
}

void TestMainWindow::stored_pause_beyond_range_data() {
    QTest::addColumn<double>("stored");
    QTest::addColumn<int>("shown");
    // A profile edited by hand may hold any number; none of these has an integer value.
    QTest::newRow("1e300") << 1e300 << 3600000;
    QTest::newRow("-1e300") << -1e300 << 0;
    // 2**63 is one more than the largest signed 64-bit integer and can be held exactly by a
    // double. It is the first value for which a plain conversion to that type is no longer
    // defined.
    QTest::newRow("2**63") << 9223372036854775808.0 << 3600000;
    QTest::newRow("in range") << 1500.0 << 1500;
}

void TestMainWindow::stored_pause_beyond_range() {
    QFETCH(double, stored);
    QFETCH(int, shown);
    load(sample_profile());
    // The number is stored as a double, as it would be after reading such a file. The limits have
    // to be applied before the conversion to an integer, since converting a double that is out of
    // range is undefined behaviour in C++.
    m_view->button_editor_panel->load_button_config(make_button(
        4, "Pause", Action(ActionType::DELAY, JsonObject{{QStringLiteral("delay_ms"), stored}})));
    auto* spin =
        m_view->button_editor_panel->parameters_editor()->findChild<QSpinBox*>("delaySpin");
    QVERIFY(spin);
    QCOMPARE(spin->value(), shown);
}

void TestMainWindow::pause_spin_box_draws_its_arrows() {
    load(sample_profile());
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->button_editor_panel->load_button_config(make_button(
        4, "Pause", Action(ActionType::DELAY, JsonObject{{QStringLiteral("delay_ms"), 250}})));
    auto* spin =
        m_view->button_editor_panel->parameters_editor()->findChild<QSpinBox*>("delaySpin");
    QVERIFY(spin);
    // The field belongs to the delay type and may become visible a moment after the button is
    // loaded, so the check is repeated for a while. A hidden widget would not give a useful
    // picture.
    QTRY_VERIFY(spin->isVisible());

    const QImage picture = spin->grab().toImage();
    // The picture is measured in device pixels and the rectangles below in logical ones. On a
    // display with a ratio of 2, the logical row 10 covers the picture rows 20 and 21.
    const qreal ratio = picture.devicePixelRatio();
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    // The option describes a spin box with both buttons present and usable, so the style can be
    // asked where it places each of them.
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField |
                         QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    for (const QStyle::SubControl button : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
        const QRect area = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, button, spin);
        QVERIFY(!area.isEmpty());
        // The buttons are pale; only an arrow puts dark pixels in them.
        int dark = 0;
        // QRect::bottom() and right() name the last row and column inside the rectangle, hence the
        // + 1. An area with top 0 and bottom 9 at a ratio of 2 is scanned from row 0 up to row 19.
        for (int y = int(area.top() * ratio); y < int((area.bottom() + 1) * ratio); ++y)
            for (int x = int(area.left() * ratio); x < int((area.right() + 1) * ratio); ++x)
                dark += qGray(picture.pixel(x, y)) < 170 ? 1 : 0;
        // A single dark pixel is enough, as the shape of the arrow depends on the style. The
        // message tells which of the two buttons had none.
        QVERIFY2(dark > 0, button == QStyle::SC_SpinBoxUp ? "no up arrow" : "no down arrow");
    }
}

void TestMainWindow::long_names_end_in_an_ellipsis() {
    // The name has 44 characters. The profile uses it whole, while the space and the button take
    // the first 40, which is still too long for the places that show them.
    const QString long_name = QStringLiteral("Presentación trimestral del equipo comercial");
    Profile profile = sample_profile();
    profile.name = long_name;
    profile.space_names[1] = long_name.left(40);
    Button button = make_button(2, long_name.left(40), keys_action("Ctrl+C"));
    profile.buttons.insert_or_assign(2, button);
    // Measured before the long name is loaded, so that the width can be compared with the one
    // after it.
    const int combo_width = m_view->profile_bar()->profile_combo()->sizeHint().width();
    load(profile);
    m_view->button_editor_panel->load_button_config(button);
    // Lets pending layout and resize events run. How much of a text fits is known only when the
    // widgets have their final width, so checking earlier could read a title that was not yet
    // shortened.
    QCoreApplication::processEvents();

    auto* title = m_view->button_editor_panel->findChild<ElidedLabel*>("editorTitle");
    QVERIFY(title->is_elided());
    QVERIFY(title->text().endsWith(QChar(0x2026)));
    QCOMPARE(title->toolTip(), button.name);
    // The label must shorten its text instead of pushing its parent wider, which is what an
    // ordinary label with a long text would ask for.
    QVERIFY(title->width() <= title->parentWidget()->width());

    // The list keeps its width and shows the whole name on hover.
    QComboBox* combo = m_view->profile_bar()->profile_combo();
    QCOMPARE(combo->sizeHint().width(), combo_width);
    QCOMPARE(combo->toolTip(), long_name);

    QToolButton* segment = m_view->space_selector()->segment(1);
    QVERIFY(segment->text().endsWith(QChar(0x2026)));
    QVERIFY(segment->toolTip().contains(profile.space_names[1]));
    QVERIFY(m_view->grid_panel()->cell(2)->toolTip().startsWith(button.name));
    m_view->mini_grid_widget->update_button(button);
    m_view->trigger_mini_grid_feedback(2);
    auto* last_press = m_view->findChild<QLabel*>("lastPressLabel");
    QVERIFY(last_press->text().contains(QChar(0x2026)));
    // Just the name is shortened. The key number at the end must survive, so the ellipsis stands
    // inside the text and not at its end. Button 2 in space 0 is shown as key 3, because positions
    // are counted from 1 for the user.
    QVERIFY(last_press->text().endsWith(QStringLiteral("(key 3)")));
    QCOMPARE(last_press->toolTip(), button.name);

    // A short name is shown whole, with no tool tip of its own.
    m_view->button_editor_panel->load_button_config(profile.buttons.at(0));
    // The same label is used again after the long name, so the shortened state and the tool tip
    // must both be reset and not just left from before.
    QVERIFY(!title->is_elided());
    QCOMPARE(title->text(), QStringLiteral("B0"));
    QCOMPARE(title->toolTip(), QString());
}

void TestMainWindow::a_stored_name_longer_than_the_field_allows_is_kept_whole() {
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    QLineEdit* name = editor->name_edit();
    // The limit is read before a button is loaded, because loading a longer name may have to
    // change it. The string has exactly the length that a user may type.
    const QString typed_limit(name->maxLength(), QLatin1Char('n'));
    const QString stored = typed_limit + QStringLiteral(" and the rest");
    const Button button = make_button(3, stored, keys_action("Ctrl+C"));
    editor->load_button_config(button);
    // QLineEdit cuts a text set from code to its maximum length, so the editor has to make room
    // for a stored name that is longer. With the name cut, the editor would differ from the stored
    // button, and a save of something else would shorten the name unnoticed.
    QCOMPARE(name->text(), stored);
    QVERIFY(!editor->has_unsaved_changes());
    Button renamed = button;
    renamed.name = stored + QStringLiteral(", renamed");
    // The same rule for content that arrives from outside while the button is loaded. This name is
    // longer still, so room made for the first one is not enough.
    editor->apply_external_update(renamed);
    QCOMPARE(name->text(), renamed.name);
    QVERIFY(!editor->has_unsaved_changes());

    // Typing is still bounded for a button with a short name.
    editor->load_button_config(make_button(4, "Short", keys_action("Ctrl+C")));
    name->selectAll();
    // More characters are typed than the limit allows and the surplus is dropped. This shows that
    // the room made for the long name has been taken back by loading a short one.
    QTest::keyClicks(name, stored);
    QCOMPARE(name->text(), typed_limit);
}

void TestMainWindow::editor_deselected_state() {
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    QVERIFY(!editor->is_button_selected());
    // With no button loaded there is nothing to send, and the return value says so. Callers can
    // use it to tell whether the save took place.
    QVERIFY(!editor->save());
    editor->load_button_config(make_button(3, "X", keys_action("F3")));
    QVERIFY(editor->is_button_selected());
    QVERIFY(editor->name_edit()->isVisible());

    QSignalSpy saved(m_view.get(), &View::button_config_changed);
    editor->set_button_selected_state(false);
    QVERIFY(!editor->is_button_selected());
    // The window itself is visible, so this really tests that the fields are hidden with the
    // deselection.
    QVERIFY(!editor->name_edit()->isVisible());
    QVERIFY(!editor->save());
    editor->update_keystroke_display({"F4"}); // nothing to show it in: ignored
    QCOMPARE(saved.size(), 0);
    // The keystroke that came in while nothing was selected must not have left a trace that would
    // later raise the question about unsaved changes.
    QVERIFY(!editor->has_unsaved_changes());
}

void TestMainWindow::unsaved_changes_prompt_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stored"); // whether the store takes a save
    QTest::addColumn<QStringList>("expected");
    // The save has to come before the click is passed on. If the order were reversed, the receiver
    // could load the next button into the editor before the edit had been sent.
    QTest::newRow("save first") << int(QMessageBox::Save) << true
                                << QStringList{"saved:Edited", "clicked:1"};
    // The button is sent, but it does not come back, so the editor still has unsaved changes and
    // the move to the other cell is given up: there is no "clicked" event.
    QTest::newRow("save fails") << int(QMessageBox::Save) << false << QStringList{"saved:Edited"};
    QTest::newRow("discard") << int(QMessageBox::Discard) << true << QStringList{"clicked:1"};
    QTest::newRow("stay") << int(QMessageBox::Cancel) << true << QStringList{};
}

void TestMainWindow::unsaved_changes_prompt() {
    QFETCH(int, answer);
    QFETCH(bool, stored);
    QFETCH(QStringList, expected);
    load(sample_profile());
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    QStringList events;
    // The core hands a stored button back to the window; after a failed save it only tells.
    connect(m_view.get(), &View::button_config_changed, this, [&](const Button& b) {
        events.append("saved:" + b.name);
        if (stored)
            m_view->update_single_button_display(b);
    });
    connect(m_view.get(), &View::grid_button_clicked, this,
            [&](int id) { events.append("clicked:" + QString::number(id)); });

    // Clean editor: no question.
    QTest::mouseClick(m_view->grid_panel()->cell(0), Qt::LeftButton);
    // Nothing in this test loads the editor in response to a click, so it is done by hand. The
    // list is then cleared, so that the first click does not count among the results.
    editor->load_button_config(sample_profile().buttons.at(0));
    events.clear();
    QLineEdit* name = editor->name_edit();
    name->selectAll();
    QTest::keyClicks(name, "Edited");

    // The same cell again: the edits stay, nothing is asked or sent.
    QTest::mouseClick(m_view->grid_panel()->cell(0), Qt::LeftButton);
    // The answerer has not been started yet, so the check also relies on no dialog opening here:
    // there would be nothing to close it.
    QCOMPARE(events, QStringList());

    ModalAnswerer answerer;
    answerer.answer_button(QMessageBox::StandardButton(answer));
    answerer.start();
    // The click returns after the question has been answered and its consequences have been
    // carried out, so the events can be compared at once.
    QTest::mouseClick(m_view->grid_panel()->cell(1), Qt::LeftButton);
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Unsaved changes"));
    QCOMPARE(events, expected);
    // In both cases the user remains where they were. The editor must still hold button 0 with the
    // typed name, so that the save can be tried again.
    if (answer == QMessageBox::Cancel || !stored) {
        // Still at the edited button, with the edit not saved.
        QCOMPARE(editor->current_button_id(), std::optional<int>(0));
        QCOMPARE(name->text(), QStringLiteral("Edited"));
        QVERIFY(editor->has_unsaved_changes());
    }
}

void TestMainWindow::closing_with_unsaved_edits_asks_first_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stored"); // whether the store takes a save
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("save") << int(QMessageBox::Save) << true << true << QStringList{"saved:Edited"};
    // Closing is given up when the save does not go through, since the edits exist nowhere but in
    // the editor.
    QTest::newRow("save fails") << int(QMessageBox::Save) << false << false
                                << QStringList{"saved:Edited"};
    QTest::newRow("discard") << int(QMessageBox::Discard) << true << true << QStringList{};
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << false << QStringList{};
}

void TestMainWindow::closing_with_unsaved_edits_asks_first() {
    QFETCH(int, answer);
    QFETCH(bool, stored);
    QFETCH(bool, closed);
    QFETCH(QStringList, expected);
    // Without a system tray closing the window ends the application.
    QVERIFY(!m_view->has_tray());
    load(sample_profile());
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    QTest::mouseClick(m_view->grid_panel()->cell(0), Qt::LeftButton);
    // Makes the editor hold a stored button without changes, so that the typed name below is the
    // one and only unsaved edit.
    editor->load_button_config(sample_profile().buttons.at(0));
    QStringList events;
    connect(m_view.get(), &View::button_config_changed, this, [&](const Button& b) {
        events.append("saved:" + b.name);
        if (stored)
            m_view->update_single_button_display(b);
    });
    QLineEdit* name = editor->name_edit();
    name->selectAll();
    QTest::keyClicks(name, "Edited");

    ModalAnswerer answerer;
    answerer.answer_button(QMessageBox::StandardButton(answer));
    answerer.start();
    // close() returns false when the window refuses to close. The question is asked and answered
    // inside this call, so the answerer must be running before it.
    QCOMPARE(m_view->close(), closed);
    // The question of moving to another button, word for word.
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Unsaved changes"));
    QCOMPARE(answerer.seen().at(0).text,
             QStringLiteral("\"Edited\" has changes that are not saved yet."));
    QCOMPARE(events, expected);
    QCOMPARE(m_view->isVisible(), !closed);
    // Discarding puts the stored name "B0" back into the field, so the old edit would not reappear
    // if the window were shown again. After a save, and after a close that was refused, the typed
    // name is still there.
    QCOMPARE(name->text(), closed && answer == QMessageBox::Discard ? QStringLiteral("B0")
                                                                    : QStringLiteral("Edited"));
    // A closed window has either stored or dropped the edits, and an open one still has them, so
    // the two states are exact opposites in all the rows.
    QCOMPARE(editor->has_unsaved_changes(), !closed);
}

// ---- feedback -------------------------------------------------------------------------------

void TestMainWindow::mini_grid_feedback() {
    Profile profile = sample_profile();
    profile.active_space = 1;
    load(profile);
    MiniGridWidget* mini = m_view->mini_grid_widget;
    QCOMPARE(mini->active_space(), 1);
    QSignalSpy shown(mini, &MiniGridWidget::feedback_shown);

    m_view->trigger_mini_grid_feedback(14);
    // Button 14 is position 14 - 9 = 5 of space 1. The glow is checked before the event loop has
    // run again, so the fading cannot have started and the value is still the full 1.0.
    QCOMPARE(mini->glow(5), 1.0);
    QCOMPARE(mini->last_pressed(), std::optional<int>(14));
    QCOMPARE(shown.size(), 1);
    auto* label = m_view->findChild<QLabel*>("lastPressLabel");
    QVERIFY(label->text().contains("B14"));
    // The light fades out on its own.
    QTRY_COMPARE_WITH_TIMEOUT(mini->glow(5), 0.0, 3000);

    // A press of a key whose button has no name still shows which key it was.
    m_view->trigger_mini_grid_feedback(13);
    // Id 13 is odd and has no name in the sample. Its position is 13 - 9 = 4, shown as 5 because
    // the user counts keys from 1.
    QVERIFY(label->text().contains("key 5"));
}

void TestMainWindow::mini_grid_ignores_foreign_ids_data() {
    // Space 1 is shown in this test, so ids 9 to 17 belong to it. The values 8 and 18 are the
    // nearest ones outside, where a comparison that is off by one would show. 45 is the first id
    // after the last button.
    QTest::addColumn<int>("id");
    QTest::newRow("negative") << -1;
    QTest::newRow("past the last button") << 45;
    QTest::newRow("far out") << 1000;
    QTest::newRow("space before") << 8;
    QTest::newRow("space after") << 18;
}

void TestMainWindow::mini_grid_ignores_foreign_ids() {
    QFETCH(int, id);
    Profile profile = sample_profile();
    profile.active_space = 1;
    load(profile);
    MiniGridWidget* mini = m_view->mini_grid_widget;
    QSignalSpy shown(mini, &MiniGridWidget::feedback_shown);
    m_view->trigger_mini_grid_feedback(id);
    // No cell may light up, which also rules out that a foreign id is folded back into the visible
    // range, as a remainder of 9 would turn 18 into position 0.
    for (int position = 0; position < MiniGridWidget::CELLS; ++position)
        QCOMPARE(mini->glow(position), 0.0);
    QCOMPARE(shown.size(), 0);
    QCOMPARE(mini->last_pressed(), std::nullopt);
}

void TestMainWindow::macro_feedback() {
    MacroFeedbackWidget* feedback = m_view->macro_feedback();
    QVERIFY(!feedback->isVisible());
    // The number of steps announced here becomes the maximum of the bar. The reports that follow
    // count from 1, so the first of them reads "Step 1 of 3".
    m_view->show_macro_feedback(3);
    QVERIFY(feedback->isVisible());
    QCOMPARE(feedback->progress_maximum(), 3);
    m_view->update_macro_feedback(1, "Keys Ctrl+C");
    QCOMPARE(feedback->progress_value(), 1);
    QVERIFY(feedback->detail_text().contains("Step 1 of 3"));
    QVERIFY(feedback->detail_text().contains("Keys Ctrl+C"));
    // More reports than announced steps widen the bar instead of overflowing it.
    m_view->update_macro_feedback(5, QString());
    QCOMPARE(feedback->progress_value(), 5);
    QCOMPARE(feedback->progress_maximum(), 5);
    m_view->hide_macro_feedback();
    QVERIFY(!feedback->isVisible());
    m_view->hide_macro_feedback(); // a macro error after the end: still fine
    QVERIFY(!feedback->isVisible());
}

// ---- messages and the tray ------------------------------------------------------------------

void TestMainWindow::messages_are_reentrant() {
    // Each message call blocks until its box is closed, so the order of these entries is the order
    // in which the calls returned. The inner box has to finish first, because its event loop runs
    // inside that of the outer one.
    QStringList order;
    ModalAnswerer answerer;
    // The error box waits until the warning (a device message arriving meanwhile) has opened
    // on top of it; the top one is answered first.
    answerer.answer_with([](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // The error box opens first and is seen alone for a while. Returning false leaves it open,
        // so this answer stays reserved for the warning.
        if (!box || box->icon() != QMessageBox::Warning)
            return false;
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    // The second answer, for the error box that is on top again once the warning has been closed.
    answerer.answer_button(QMessageBox::Ok);
    answerer.start();
    // Fires while show_error_message() below is blocking, because a modal box keeps processing
    // events. It must be set up before that call, as nothing after it runs until the box is
    // closed.
    QTimer::singleShot(60, this, [&] {
        m_view->show_warning_message("Second", "Arrived while the first was open");
        order.append("warning returned");
    });
    m_view->show_error_message("First", "Opened first");
    order.append("error returned");

    // Without nesting the error would have returned first. The records of the answerer below show
    // the same order from the side of the boxes.
    QCOMPARE(order, (QStringList{"warning returned", "error returned"}));
    QCOMPARE(answerer.count(), 2);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Second"));
    QCOMPARE(answerer.seen().at(0).icon, QMessageBox::Warning);
    QCOMPARE(answerer.seen().at(1).title, QStringLiteral("First"));
    QCOMPARE(answerer.seen().at(1).text, QStringLiteral("Opened first"));
    QCOMPARE(answerer.seen().at(1).icon, QMessageBox::Critical);

    m_view->show_info_message("Third", "Once more");
    QCOMPARE(answerer.count(), 3);
    QCOMPARE(answerer.seen().at(2).icon, QMessageBox::Information);
    // The window still works after the nested boxes.
    QSignalSpy clicked(m_view.get(), &View::connect_button_clicked);
    m_view->connect_button->click();
    QCOMPARE(clicked.size(), 1);
    m_view->status_bar->showMessage("Botón copiado.", 3000);
    QCOMPARE(m_view->status_bar->currentMessage(), QStringLiteral("Botón copiado."));
}

void TestMainWindow::show_from_tray_and_close() {
    // Created after init() has already shown the window, so the first showing is not counted.
    QSignalSpy shown(m_view.get(), &View::window_shown);
    m_view->hide();
    m_view->show_from_tray();
    QVERIFY(m_view->isVisible());
    // Coming back from the tray raises the signal exactly once, although the window is also shown
    // and brought forward in the process. Closing must not raise it again, which the last check
    // confirms.
    QCOMPARE(shown.size(), 1);
    // Without a system tray (as here) closing closes; with one it would hide to the tray.
    QVERIFY(!m_view->has_tray());
    m_view->close();
    QVERIFY(!m_view->isVisible());
    QCOMPARE(shown.size(), 1);
}

// Supplies main() with the application object that widgets need and runs the test class. The class
// is declared in a source file, so the code that moc generates for its Q_OBJECT macro has to be
// included at the end.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
