// ProfileController against a real profile store in a temporary folder, the real window under
// the offscreen platform (message boxes answered by the test) and, where a device is connected,
// the serial service on a pseudo-terminal with the scripted device recording the lines it gets.

#include "controllers/profile_controller.h"
#include "services/config_service.h"
#include "services/serial_service.h"
#include "services/session_service.h"
#include "support/modal_answerer.h"
#include "support/scripted_device.h"
#include "utils/constants.h"
#include "views/main_window.h"
#include "views/widgets/grid_panel.h"
#include "views/widgets/mini_grid_widget.h"
#include "views/widgets/profile_bar.h"
#include "views/widgets/space_selector.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// QString orders by character code, so the capitalised names come before this one: wherever the
// tests list the profiles, "default" stands last.
const QString kDefault = QStringLiteral("default");
const QString kGaming = QStringLiteral("Gaming");
const QString kWork = QStringLiteral("Work");

// Keeps the order of the entries, so a comparison with the result checks how the combo box is
// sorted as well as what it holds.
QStringList combo_items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

// A test calls the controller directly, as a signal from the window would, and then compares what
// came of it: the recorded signals, the message boxes, the store, the widgets and the lines on the
// pseudo-terminal. Qt Test runs init() and cleanup() around each test function and each data row,
// so a row starts from the same three profiles whatever the row before it did.
class TestProfileController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // The settle time is a global that other code reads, so its value is kept here and put
        // back once the last test has run. At 0, opening the port in connect_device() adds no such
        // delay.
        m_saved_settle = PORT_OPEN_SETTLE_MS;
        PORT_OPEN_SETTLE_MS = 0;
    }
    void cleanupTestCase() { PORT_OPEN_SETTLE_MS = m_saved_settle; }
    void init();
    void cleanup();

    void profile_list();
    void switch_profile_tells_a_connected_device();
    void switch_profile_without_a_device();
    void switch_to_a_missing_profile();
    void create_profile();
    void create_profile_data();
    void a_failed_creation_leaves_the_shown_profile_working();
    void rename_profile();
    void rename_profile_data();
    void delete_inactive_profile();
    void delete_active_profile_falls_back_to_the_first();
    void delete_refusals();
    void delete_refusals_data();
    void choosing_the_active_space_does_nothing();
    void space_navigation();
    void space_navigation_data();
    void space_out_of_range();
    void rename_space();
    void space_notice_without_active_profile();
    void nothing_is_sent_when_not_connected();

private:
    // Builds the controller on the current view, store and serial service and records its four
    // signals in one list, so that a test can check their order across signals. It needs
    // m_answerer to exist, because the recorder asks it for a count at each signal. A test that
    // replaces a service must call this again.
    void make_controller() {
        m_controller = std::make_unique<ProfileController>(m_view.get(), m_config.get(), &m_session,
                                                           m_serial.get());
        m_events.clear();
        m_answers_at_event.clear();
        // The signal connections below keep copies of this lambda. It captures nothing but the
        // fixture pointer, so it stays usable after make_controller() has returned.
        auto note = [this](const QString& event) {
            m_events << event;
            // Runs parallel to m_events: entry i is the number of dialogs seen when signal i
            // arrived. A 0 beside the last signal means that no message box had come up before it.
            m_answers_at_event << m_answerer->count();
        };
        connect(m_controller.get(), &ProfileController::profile_changed, this,
                [note](const QString& name) { note(QStringLiteral("profile_changed:") + name); });
        connect(m_controller.get(), &ProfileController::profiles_list_updated, this,
                [note](const QStringList& names) {
                    note(QStringLiteral("profiles_list_updated:") + names.join(QLatin1Char(',')));
                });
        connect(m_controller.get(), &ProfileController::view_refresh_needed, this,
                [note] { note(QStringLiteral("view_refresh_needed")); });
        connect(m_controller.get(), &ProfileController::space_notification_needed, this,
                [note](int space) {
                    note(QStringLiteral("space_notification_needed:") + QString::number(space));
                });
    }
    // Not part of init(), so a test decides when the link comes up and which actions take place
    // without one. The device has to exist first, since it supplies the path that the serial
    // service opens.
    void connect_device() {
        m_device = std::make_unique<ScriptedDevice>(ScriptedDevice::Mode::Pro);
        m_serial->connect(m_device->slave_path());
    }
    // Lines the device received, after giving the pty a moment.
    QStringList device_lines(int expected) {
        // With no device there is nothing to wait for, and the empty list compares as "no lines".
        if (!m_device)
            return {};
        // QTRY_COMPARE leaves the enclosing function with a plain return when it fails, which a
        // function returning a list cannot contain. The lambda gives it a void function to leave.
        // The failure is recorded, and the lines received so far are still returned.
        [&] { QTRY_COMPARE(m_device->received_lines().size(), expected); }();
        // When 0 lines are expected, the wait above succeeds at once. This pause gives a line that
        // should not have been sent time to arrive, and the caller's comparison of the whole list
        // then fails on it.
        QTest::qWait(30);
        return m_device->received_lines();
    }
    // Follows the store's layout of one folder per profile with a document of the same name
    // inside: "default" gives default/default.json under the temporary folder.
    QString document_of(const QString& name) const {
        return m_folder->path() + QLatin1Char('/') + name + QLatin1Char('/') + name +
               QStringLiteral(".json");
    }
    void expect_one_message(const QString& title, const QString& text, QMessageBox::Icon icon) {
        // The count is checked first because a failed QCOMPARE leaves this function, so seen()[0]
        // is not read from an empty list. It leaves only the helper, though: the calling test
        // carries on with its next line.
        QCOMPARE(m_answerer->count(), 1);
        QCOMPARE(m_answerer->seen()[0].title, title);
        QCOMPARE(m_answerer->seen()[0].text, text);
        QCOMPARE(m_answerer->seen()[0].icon, icon);
    }

    // The fixture owns everything the controller is given as a raw pointer. These objects must
    // therefore outlive m_controller, which is why cleanup() resets them in a fixed order and does
    // not leave it to the members.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<View> m_view;
    std::unique_ptr<ConfigService> m_config;
    // Held by value and not rebuilt in init(), unlike the services around it: the same session
    // object is handed to the controllers of all the tests.
    SessionService m_session;
    std::unique_ptr<SerialService> m_serial;
    std::unique_ptr<ScriptedDevice> m_device;
    std::unique_ptr<ModalAnswerer> m_answerer;
    std::unique_ptr<ProfileController> m_controller;
    QStringList m_events;
    QList<int> m_answers_at_event;
    int m_saved_settle = 0;
};

// Three profiles: "default" (active, space 0), "Gaming" (space 1) and "Work" (space 3).
void TestProfileController::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    m_view = std::make_unique<View>();
    // The "default" profile is not created anywhere in init(). The store provides it when it is
    // opened on the empty folder.
    m_config = std::make_unique<ConfigService>(m_folder->path());
    m_config->create_profile(kGaming);
    // The space is set on the active profile, and creating a profile makes it active. The call
    // must follow its own create_profile(): here 1 goes to "Gaming", and the 3 below goes to
    // "Work".
    m_config->set_active_space(1);
    m_config->create_profile(kWork);
    m_config->set_active_space(3);
    // Makes "default" active again after the two creations. Its own space was not touched, so it
    // is still 0.
    m_config->load_profile(kDefault);
    m_serial = std::make_unique<SerialService>();
    m_answerer = std::make_unique<ModalAnswerer>();
    // Started before the controller exists, so that a modal message box opened by a test finds
    // someone to answer it and does not block the run.
    m_answerer->start();
    make_controller();
}

void TestProfileController::cleanup() {
    // The controller goes first, while the view, the store and the serial service it points to are
    // still there. The serial service goes before the device, so the port is let go before the
    // other end of the pseudo-terminal disappears. The folder goes last, since destroying it
    // deletes the files of the store.
    m_controller.reset();
    m_answerer.reset();
    m_serial.reset();
    m_device.reset();
    m_config.reset();
    m_view.reset();
    m_folder.reset();
}

void TestProfileController::profile_list() {
    // 'G' is 71, 'W' is 87 and 'd' is 100, which gives this order. The signal and the combo box
    // below must show the same one.
    QCOMPARE(m_controller->get_available_profiles(), (QStringList{kGaming, kWork, kDefault}));
    m_controller->update_profiles_list();
    QCOMPARE(m_events, QStringList{QStringLiteral("profiles_list_updated:Gaming,Work,default")});
    QCOMPARE(combo_items(m_view->profile_bar()->profile_combo()),
             (QStringList{kGaming, kWork, kDefault}));
}

void TestProfileController::switch_profile_tells_a_connected_device() {
    connect_device();
    m_controller->handle_profile_change(kWork);

    // The order is part of what is checked: the view is refreshed first, then the space is
    // announced, and profile_changed closes the sequence. Connecting the device added no signal of
    // its own.
    QCOMPARE(m_events, (QStringList{QStringLiteral("view_refresh_needed"),
                                    QStringLiteral("space_notification_needed:3"),
                                    QStringLiteral("profile_changed:Work")}));
    QCOMPARE(m_config->active_profile->name, kWork);
    QCOMPARE(m_view->profile_bar()->active(), kWork);
    // "Work" was left on space 3 in init(). The number must reach the selector, the large grid and
    // the small one alike, since each keeps its own active space.
    QCOMPARE(m_view->space_selector()->active(), 3);
    QCOMPARE(m_view->grid_panel()->active_space(), 3);
    QCOMPARE(m_view->mini_grid_widget->active_space(), 3);
    QCOMPARE(device_lines(1), QStringList{QStringLiteral("SPACE:3")});
    QCOMPARE(m_controller->get_active_space(), 3);
    QCOMPARE(m_answerer->count(), 0);
}

void TestProfileController::switch_profile_without_a_device() {
    m_controller->handle_profile_change(kGaming);
    // Without a link the space announcement drops out of the sequence. The refresh and
    // profile_changed remain, so the window follows the switch all the same.
    QCOMPARE(m_events, (QStringList{QStringLiteral("view_refresh_needed"),
                                    QStringLiteral("profile_changed:Gaming")}));
    QCOMPARE(m_view->space_selector()->active(), 1);
}

void TestProfileController::switch_to_a_missing_profile() {
    connect_device();
    m_controller->handle_profile_change(QStringLiteral("Nope"));
    expect_one_message(QStringLiteral("Configuration Error"),
                       QStringLiteral("El perfil 'Nope' no existe."), QMessageBox::Critical);
    // A refused switch leaves no trace besides the message: no signal, the old profile still
    // active in the store, and no line to the device.
    QVERIFY(m_events.isEmpty());
    QCOMPARE(m_config->active_profile->name, kDefault);
    QCOMPARE(device_lines(0), QStringList{});
}

void TestProfileController::create_profile_data() {
    // The name is handed to the controller exactly as written here, blanks included. Trimming is
    // part of what the rows check.
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("created"); // empty: refused
    QTest::addColumn<QString>("error");
    QTest::newRow("plain") << QStringLiteral("Streaming") << QStringLiteral("Streaming")
                           << QString();
    // The store files the trimmed name; the window and the message must use that same name.
    QTest::newRow("surrounding blanks")
        << QStringLiteral("  Spaced Out  ") << QStringLiteral("Spaced Out") << QString();
    // The name becomes both a folder and a file name, so a slash would turn it into a path.
    QTest::newRow("invalid characters")
        << QStringLiteral("bad/name") << QString()
        << QStringLiteral("Nombre de perfil inválido: 'bad/name'. Solo se permiten letras, "
                          "números, espacios, guiones y guiones bajos.");
    // Three blanks trim to nothing, which is why the message quotes an empty name.
    QTest::newRow("blank") << QStringLiteral("   ") << QString()
                           << QStringLiteral("Nombre de perfil inválido: ''. Solo se permiten "
                                             "letras, números, espacios, guiones y guiones bajos.");
    // The leading blank is removed before the names are compared. Otherwise " Work" would count as
    // new and be filed under the name of an existing profile.
    QTest::newRow("duplicate") << QStringLiteral(" Work") << QString()
                               << QStringLiteral("Ya existe un perfil con el nombre 'Work'.");
}

void TestProfileController::create_profile() {
    QFETCH(QString, requested);
    QFETCH(QString, created);
    QFETCH(QString, error);
    connect_device();

    m_controller->on_create_profile_requested(requested);

    // Refused rows end here. The list of profiles, the signals and the device must be as they were
    // before the call.
    if (created.isEmpty()) {
        expect_one_message(QStringLiteral("Profile Creation Error"), error, QMessageBox::Critical);
        QVERIFY(m_events.isEmpty());
        QCOMPARE(m_config->get_available_profiles(), (QStringList{kGaming, kWork, kDefault}));
        QCOMPARE(device_lines(0), QStringList{});
        return;
    }
    QStringList names = {kGaming, kWork, kDefault, created};
    // Puts the new name where the store is expected to list it: "Streaming" gives Gaming,
    // Streaming, Work, default.
    std::sort(names.begin(), names.end());
    // The list update comes first, before the signals that go with showing the new profile. A
    // fresh profile starts on space 0, which is announced even though the previous profile was on
    // space 0 too.
    QCOMPARE(m_events,
             (QStringList{QStringLiteral("profiles_list_updated:") + names.join(QLatin1Char(',')),
                          QStringLiteral("view_refresh_needed"),
                          QStringLiteral("space_notification_needed:0"),
                          QStringLiteral("profile_changed:") + created}));
    QCOMPARE(m_config->get_available_profiles(), names);
    QCOMPARE(m_config->active_profile->name, created);
    QCOMPARE(m_view->profile_bar()->active(), created);
    QVERIFY(combo_items(m_view->profile_bar()->profile_combo()).contains(created));
    // The message comes last.
    QCOMPARE(m_answers_at_event.last(), 0);
    expect_one_message(QStringLiteral("Success"),
                       QStringLiteral("Profile '") + created +
                           QStringLiteral("' created successfully."),
                       QMessageBox::Information);
    QCOMPARE(device_lines(1), QStringList{QStringLiteral("SPACE:0")});
}

void TestProfileController::a_failed_creation_leaves_the_shown_profile_working() {
    // Fills the combo box and shows "default", so the test starts from a window that displays a
    // profile. The signals of these two calls are then dropped from the record.
    m_controller->update_profiles_list();
    m_controller->handle_profile_change(kDefault);
    m_events.clear();
    // A plain file stands where the new profile's folder must go.
    QFile stray(m_folder->filePath(QStringLiteral("Stray")));
    QVERIFY(stray.open(QIODevice::WriteOnly));
    stray.write("mine");
    stray.close();

    m_controller->on_create_profile_requested(QStringLiteral("Stray"));
    // The entries below are read by index, so the message has to have been seen first.
    QVERIFY(m_answerer->wait_for(1));
    QCOMPARE(m_answerer->seen()[0].title, QStringLiteral("Profile Creation Error"));
    // Only the fixed beginning is compared. The text after the colon is the reason for the failure
    // and is not checked; it is printed if the comparison fails.
    QVERIFY2(m_answerer->seen()[0].text.startsWith(
                 QStringLiteral("Error al guardar el perfil 'Stray': ")),
             qPrintable(m_answerer->seen()[0].text));
    QVERIFY(m_events.isEmpty());
    QCOMPARE(m_view->profile_bar()->active(), kDefault);

    // The window still shows the default profile, and what the user does lands there.
    m_controller->on_space_changed(2);
    // No device is connected here, so a change of space yields the refresh alone.
    QCOMPARE(m_events, (QStringList{QStringLiteral("view_refresh_needed")}));
    // Still the one message of the failed creation: the change of space was accepted, which needs
    // an active profile in the store.
    QCOMPARE(m_answerer->count(), 1);
    QCOMPARE(m_view->space_selector()->active(), 2);
    // A second store on the same folder reads the document from disk, so this check cannot be met
    // by what m_config merely holds in memory.
    ConfigService reread(m_folder->path());
    reread.load_profile(kDefault);
    QCOMPARE(reread.get_active_space(), 2);
}

void TestProfileController::rename_profile_data() {
    QTest::addColumn<QString>("old_name");
    QTest::addColumn<QString>("new_name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("active_after");
    // Renaming a profile that is not active makes it the active one.
    QTest::newRow("inactive profile, blanks trimmed")
        << kWork << QStringLiteral(" Office ") << QStringLiteral("Success")
        << QStringLiteral("Profile 'Work' has been renamed to 'Office'.")
        << QStringLiteral("Office");
    // A profile's own name is not treated as taken. The row also goes from "default" to "Work" as
    // the active profile, like the row above.
    QTest::newRow("own name") << kWork << kWork << QStringLiteral("Success")
                              << QStringLiteral("Profile 'Work' has been renamed to 'Work'.")
                              << kWork;
    QTest::newRow("default profile")
        << kDefault << QStringLiteral("Main") << QStringLiteral("Profile Rename Error")
        << QStringLiteral("No se puede renombrar el perfil por defecto.") << kDefault;
    // A refused rename does not activate the profile it was asked for: "default" stays active,
    // although "Work" was named.
    QTest::newRow("taken name") << kWork << kGaming << QStringLiteral("Profile Rename Error")
                                << QStringLiteral("Ya existe un perfil con el nombre 'Gaming'.")
                                << kDefault;
    QTest::newRow("missing profile")
        << QStringLiteral("Nope") << QStringLiteral("Other")
        << QStringLiteral("Profile Rename Error")
        << QStringLiteral("El perfil 'Nope' no existe para ser renombrado.") << kDefault;
}

void TestProfileController::rename_profile() {
    QFETCH(QString, old_name);
    QFETCH(QString, new_name);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, active_after);

    m_controller->on_rename_profile_requested(old_name, new_name);

    // The expected title also tells the two kinds of row apart. It selects the icon and the set of
    // checks below.
    const bool success = title == QLatin1String("Success");
    expect_one_message(title, text, success ? QMessageBox::Information : QMessageBox::Critical);
    QCOMPARE(m_config->active_profile->name, active_after);
    if (success) {
        QCOMPARE(m_view->profile_bar()->active(), active_after);
        // Only the closing signal is compared here, not the whole sequence.
        QCOMPARE(m_events.last(), QStringLiteral("profile_changed:") + active_after);
        QVERIFY(m_config->get_available_profiles().contains(active_after));
        // Both successful rows rename "Work", so its space 3 must come along with the new name and
        // be shown.
        QCOMPARE(m_view->space_selector()->active(), 3);
    } else {
        QVERIFY(m_events.isEmpty());
        QCOMPARE(m_config->get_available_profiles(), (QStringList{kGaming, kWork, kDefault}));
    }
}

void TestProfileController::delete_inactive_profile() {
    connect_device();
    m_controller->on_delete_profile_requested(kGaming);
    // The active profile stays the same, so the list update is the only signal, and the device,
    // though connected, is told nothing.
    QCOMPARE(m_events, QStringList{QStringLiteral("profiles_list_updated:Work,default")});
    QCOMPARE(m_config->active_profile->name, kDefault);
    expect_one_message(QStringLiteral("Success"),
                       QStringLiteral("Profile 'Gaming' deleted successfully."),
                       QMessageBox::Information);
    QVERIFY(!QDir(m_folder->path() + QStringLiteral("/Gaming")).exists());
    QCOMPARE(device_lines(0), QStringList{});
}

void TestProfileController::delete_active_profile_falls_back_to_the_first() {
    // The switch is made before the device is connected. Its "SPACE:3" is therefore not sent, and
    // the one line expected at the end can come only from the deletion.
    m_controller->handle_profile_change(kWork);
    connect_device();
    // Both lists are cleared together, since an entry in one belongs to the entry at the same
    // index in the other.
    m_events.clear();
    m_answers_at_event.clear();

    m_controller->on_delete_profile_requested(kWork);

    // The first of the remaining names in sorted order takes over, which is "Gaming" and not
    // "default". Its stored space 1 is what gets announced.
    QCOMPARE(m_events, (QStringList{QStringLiteral("profiles_list_updated:Gaming,default"),
                                    QStringLiteral("view_refresh_needed"),
                                    QStringLiteral("space_notification_needed:1"),
                                    QStringLiteral("profile_changed:Gaming")}));
    QCOMPARE(m_config->active_profile->name, kGaming);
    QCOMPARE(m_view->profile_bar()->active(), kGaming);
    QCOMPARE(m_answers_at_event.last(), 0);
    expect_one_message(QStringLiteral("Success"),
                       QStringLiteral("Profile 'Work' deleted successfully."),
                       QMessageBox::Information);
    QCOMPARE(device_lines(1), QStringList{QStringLiteral("SPACE:1")});
}

void TestProfileController::delete_refusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("default profile")
        << kDefault << QStringLiteral("No se puede eliminar el perfil por defecto.");
    // A folder without a profile document is not a profile; it must survive.
    QTest::newRow("folder that is no profile")
        << QStringLiteral("ghost")
        << QStringLiteral("El perfil 'ghost' no existe para ser eliminado.");
    QTest::newRow("missing") << QStringLiteral("Nope")
                             << QStringLiteral("El perfil 'Nope' no existe para ser eliminado.");
    // The name leads out of the store's folder. It gets the same answer as any profile that does
    // not exist.
    QTest::newRow("outside the folder")
        << QStringLiteral("../outside")
        << QStringLiteral("El perfil '../outside' no existe para ser eliminado.");
}

void TestProfileController::delete_refusals() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QDir root(m_folder->path());
    // The folder is made for all rows, not just the "ghost" one. The list compared at the end thus
    // also shows that a folder without a document is not offered as a profile.
    QVERIFY(root.mkpath(QStringLiteral("ghost")));
    QFile kept(m_folder->path() + QStringLiteral("/ghost/notes.txt"));
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("keep me");
    kept.close();

    m_controller->on_delete_profile_requested(name);

    expect_one_message(QStringLiteral("Profile Deletion Error"), text, QMessageBox::Critical);
    QVERIFY(m_events.isEmpty());
    // Checked for each row: no refused deletion may touch the folder, whichever name was asked
    // for.
    QVERIFY(QFile::exists(m_folder->path() + QStringLiteral("/ghost/notes.txt")));
    QCOMPARE(m_config->get_available_profiles(), (QStringList{kGaming, kWork, kDefault}));
    QCOMPARE(m_config->active_profile->name, kDefault);
}

void TestProfileController::choosing_the_active_space_does_nothing() {
    connect_device();
    // Marks the document: any save of the profile would overwrite the mark.
    QFile document(document_of(kDefault));
    // The mark is not a valid profile document. That does no harm here, because the test does not
    // load the profile again.
    QVERIFY(document.open(QIODevice::WriteOnly | QIODevice::Truncate));
    document.write("mark");
    document.close();

    m_controller->on_space_changed(0);

    QVERIFY(m_events.isEmpty());
    // The same QFile object is opened again after its close(), now for reading what is on disk.
    QVERIFY(document.open(QIODevice::ReadOnly));
    QCOMPARE(document.readAll(), QByteArray("mark"));
    QCOMPARE(device_lines(0), QStringList{});
    QCOMPARE(m_answerer->count(), 0);
}

void TestProfileController::space_navigation_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("next");
    QTest::addColumn<int>("expected");
    // The spaces run from 0 to 4 and do not wrap round: a step beyond either end leaves the space
    // where it is.
    QTest::newRow("previous at the first space") << 0 << false << 0;
    QTest::newRow("next at the last space") << 4 << true << 4;
    QTest::newRow("next from 3") << 3 << true << 4;
    QTest::newRow("previous from 4") << 4 << false << 3;
    QTest::newRow("next from 0") << 0 << true << 1;
    QTest::newRow("previous from 1") << 1 << false << 0;
}

void TestProfileController::space_navigation() {
    QFETCH(int, start);
    QFETCH(bool, next);
    QFETCH(int, expected);
    // The start is set in the store directly, not through the controller, so it leaves no signal
    // in the record. Row start 0 needs no call, as init() leaves "default" there.
    if (start != 0)
        m_config->set_active_space(start);
    connect_device();

    if (next)
        m_controller->handle_space_next();
    else
        m_controller->handle_space_prev();

    QCOMPARE(m_controller->get_active_space(), expected);
    // At either end nothing may happen at all: no refresh and no line repeating the space the
    // device already has.
    if (expected == start) {
        QVERIFY(m_events.isEmpty());
        QCOMPARE(device_lines(0), QStringList{});
        return;
    }
    QCOMPARE(m_events, (QStringList{QStringLiteral("view_refresh_needed"),
                                    QStringLiteral("space_notification_needed:") +
                                        QString::number(expected)}));
    QCOMPARE(m_view->space_selector()->active(), expected);
    QCOMPARE(m_view->grid_panel()->active_space(), expected);
    QCOMPARE(device_lines(1), QStringList{QStringLiteral("SPACE:") + QString::number(expected)});
    // Kept in the profile document as well.
    ConfigService reread(m_folder->path());
    // Read through a fresh store, so the value comes from the file and not from the memory of
    // m_config.
    reread.load_profile(kDefault);
    QCOMPARE(reread.get_active_space(), expected);
}

void TestProfileController::space_out_of_range() {
    connect_device();
    m_controller->on_space_changed(7);
    expect_one_message(QStringLiteral("Configuration Error"),
                       QStringLiteral("Índice de espacio inválido: 7"), QMessageBox::Critical);
    // The index is refused and not clamped to the last space. The old space stays active, and the
    // device hears nothing.
    QVERIFY(m_events.isEmpty());
    QCOMPARE(m_controller->get_active_space(), 0);
    QCOMPARE(device_lines(0), QStringList{});
}

void TestProfileController::rename_space() {
    connect_device();
    // Space 1 is renamed while space 0 is active, so the index need not be the active one. The
    // blanks around the name are removed before it is stored and shown.
    m_controller->on_rename_space_requested(1, QStringLiteral("  Media  "));
    QCOMPARE(m_events, QStringList{QStringLiteral("view_refresh_needed")});
    QCOMPARE(m_view->space_selector()->names().value(1), QStringLiteral("Media"));
    QCOMPARE(m_config->get_space_names().value(1), QStringLiteral("Media"));
    QCOMPARE(m_answerer->count(), 0);

    // 5 is the first index past the last space, 4.
    m_controller->on_rename_space_requested(5, QStringLiteral("Nowhere"));
    expect_one_message(QStringLiteral("Configuration Error"),
                       QStringLiteral("Índice de espacio inválido: 5"), QMessageBox::Critical);
    // Still the single refresh of the successful rename above; the refused one adds none. Neither
    // call sends the device a line.
    QCOMPARE(m_events.size(), 1);
    QCOMPARE(device_lines(0), QStringList{});
}

void TestProfileController::space_notice_without_active_profile() {
    // A store opened on an existing folder has no active profile until one is loaded.
    m_controller.reset();
    // The old store is destroyed by this assignment. The controller points to it, so it had to be
    // reset first.
    m_config = std::make_unique<ConfigService>(m_folder->path());
    QVERIFY(!m_config->active_profile);
    make_controller();
    connect_device();

    // With no active profile the controller falls back to space 0 and still announces it, to the
    // window and to the device.
    m_controller->notify_space_to_device();
    m_controller->on_rename_space_requested(0, QStringLiteral("x"));

    QCOMPARE(m_controller->get_active_space(), 0);
    QCOMPARE(m_events, QStringList{QStringLiteral("space_notification_needed:0")});
    QCOMPARE(device_lines(1), QStringList{QStringLiteral("SPACE:0")});
    // The one message belongs to the rename. Announcing the space without a profile is not treated
    // as an error.
    expect_one_message(QStringLiteral("Configuration Error"),
                       QStringLiteral("No hay perfil activo para renombrar un espacio."),
                       QMessageBox::Critical);
}

void TestProfileController::nothing_is_sent_when_not_connected() {
    m_controller->notify_space_to_device();
    m_controller->on_space_changed(2);
    m_controller->handle_profile_change(kWork);
    // The first call leaves nothing in the record, the change of space its refresh, and the switch
    // its refresh and profile_changed. No space_notification_needed appears, since nothing was
    // sent.
    QCOMPARE(m_events, (QStringList{QStringLiteral("view_refresh_needed"),
                                    QStringLiteral("view_refresh_needed"),
                                    QStringLiteral("profile_changed:Work")}));
    QCOMPARE(m_answerer->count(), 0);
}

// Supplies main() with the application object that the widgets need. The include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestProfileController)
#include "tst_profile_controller.moc"
