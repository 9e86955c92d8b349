// The main window on a real X server with a system tray (the test holds the tray): closing goes
// to the tray, the tray's Quit asks about unsaved edits as moving to another button does, and a
// termination signal ends the application without asking anything.

#include "platform/posix/termination_signals.h"
#include "support/modal_answerer.h"
#include "support/system_tray_owner.h"
#include "views/main_window.h"
#include "views/widgets/button_editor_panel.h"
#include "views/widgets/flash_progress_dialog.h"
#include "views/widgets/grid_panel.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

// The loop was still running when the test ended it.
constexpr int kStillRunning = 7;

Button sample_button() {
    Button button(0);
    button.name = QStringLiteral("B0");
    button.is_active = true;
    return button;
}

// Runs the application's event loop with `work` as its first step and returns its exit code;
// ends it with kStillRunning if `work` left it running, and anyway after a generous bound.
int run_loop(const std::function<bool()>& work) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(30000);
    QTimer::singleShot(0, [&] {
        if (work())
            QCoreApplication::exit(kStillRunning);
    });
    return QApplication::exec();
}

} // namespace

class TestMainWindowTray : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void closing_goes_to_the_tray_without_asking();
    void tray_quit_asks_about_unsaved_edits_data();
    void tray_quit_asks_about_unsaved_edits();
    void tray_quit_refused_by_an_upload_leaves_the_window_in_the_tray();
    // Last: once installed, the signal handling stays for the rest of the process.
    void a_termination_signal_ends_without_asking_data();
    void a_termination_signal_ends_without_asking();

private:
    void edit_a_button();
    QAction* tray_quit() const;

    std::unique_ptr<SystemTrayOwner> m_tray;
    std::unique_ptr<View> m_view;
    QStringList m_saved;
    bool m_store_takes_saves = true;
};

void TestMainWindowTray::initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server (run under xvfb-run)");
    m_tray = std::make_unique<SystemTrayOwner>();
    QVERIFY2(m_tray->owns_tray(), "another program holds the system tray of this display");
}

void TestMainWindowTray::init() {
    m_view = std::make_unique<View>();
    QVERIFY(m_view->has_tray());
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_saved.clear();
    m_store_takes_saves = true;
    // As the core does: a button the store wrote is handed back to the window.
    connect(m_view.get(), &View::button_config_changed, this, [this](const Button& b) {
        m_saved.append(b.name);
        if (m_store_takes_saves)
            m_view->update_single_button_display(b);
    });
}

void TestMainWindowTray::cleanup() {
    m_view.reset();
}

void TestMainWindowTray::edit_a_button() {
    ButtonEditorPanel* editor = m_view->button_editor_panel;
    editor->load_button_config(sample_button());
    QLineEdit* name = editor->name_edit();
    name->selectAll();
    QTest::keyClicks(name, "Edited");
    QVERIFY(editor->has_unsaved_changes());
}

QAction* TestMainWindowTray::tray_quit() const {
    for (QAction* action : m_view->findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("Quit"))
            return action;
    }
    return nullptr;
}

void TestMainWindowTray::closing_goes_to_the_tray_without_asking() {
    edit_a_button();
    ModalAnswerer answerer;
    answerer.start();
    QVERIFY(!m_view->close());
    QVERIFY(m_view->isHidden());
    QCOMPARE(answerer.count(), 0);
    // Still running in the tray: the edits wait in the editor.
    QVERIFY(m_view->button_editor_panel->has_unsaved_changes());
    QVERIFY(m_saved.isEmpty());
}

void TestMainWindowTray::tray_quit_asks_about_unsaved_edits_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stored"); // whether the store takes a save
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("saved");
    // The application's own quit request (as the update makes once its installer runs) is
    // asked the same question, and ends the loop although closing only hides the window.
    QTest::addColumn<bool>("application_quit");
    for (bool application_quit : {false, true}) {
        const char* how = application_quit ? "application quit, " : "tray quit, ";
        QTest::newRow(QByteArray(how).append("save").constData())
            << int(QMessageBox::Save) << true << 0 << QStringList{"Edited"} << application_quit;
        // A save the store refuses keeps the application running with the edit.
        QTest::newRow(QByteArray(how).append("save fails").constData())
            << int(QMessageBox::Save) << false << kStillRunning << QStringList{"Edited"}
            << application_quit;
        QTest::newRow(QByteArray(how).append("discard").constData())
            << int(QMessageBox::Discard) << true << 0 << QStringList{} << application_quit;
        QTest::newRow(QByteArray(how).append("cancel").constData())
            << int(QMessageBox::Cancel) << true << kStillRunning << QStringList{}
            << application_quit;
    }
}

void TestMainWindowTray::tray_quit_asks_about_unsaved_edits() {
    QFETCH(int, answer);
    QFETCH(bool, stored);
    QFETCH(int, exit_code);
    QFETCH(QStringList, saved);
    QFETCH(bool, application_quit);
    m_store_takes_saves = stored;
    edit_a_button();
    QAction* quit = tray_quit();
    QVERIFY(quit);
    ModalAnswerer answerer;
    answerer.answer_button(QMessageBox::StandardButton(answer));
    answerer.start();

    QCOMPARE(run_loop([&] {
                 if (application_quit)
                     QCoreApplication::quit();
                 else
                     quit->trigger();
                 return m_view->isVisible();
             }),
             exit_code);
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Unsaved changes"));
    QCOMPARE(answerer.seen().at(0).text,
             QStringLiteral("\"Edited\" has changes that are not saved yet."));
    QCOMPARE(m_saved, saved);
    QCOMPARE(m_view->isVisible(), exit_code == kStillRunning);
    QCOMPARE(m_view->button_editor_panel->has_unsaved_changes(),
             answer != QMessageBox::Discard && !(answer == QMessageBox::Save && stored));
}

// The tray's Quit during a firmware upload whose stop the user declines: the application goes
// on, and the window is back to closing into the tray (it does not take that close for a quit).
void TestMainWindowTray::tray_quit_refused_by_an_upload_leaves_the_window_in_the_tray() {
    auto* dialog = new FlashProgressDialog(m_view.get());
    ModalAnswerer answerer;
    QStringList asked;
    answerer.answer_with([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        asked.append(box->windowTitle());
        box->button(QMessageBox::No)->click();
        return true;
    });
    answerer.start();
    bool closed_to_tray = false;

    QCOMPARE(run_loop([&] {
                 QTimer::singleShot(50, dialog, [&] {
                     tray_quit()->trigger();
                     // Back from the tray, the window closes into it again.
                     m_view->show_from_tray();
                     closed_to_tray = !m_view->close();
                     dialog->on_flash_success();
                     dialog->accept();
                 });
                 dialog->exec();
                 return true;
             }),
             kStillRunning);
    QCOMPARE(asked, QStringList{"Stop the Upload?"});
    QVERIFY(closed_to_tray);
    QVERIFY(m_view->isHidden());
    delete dialog;
}

void TestMainWindowTray::a_termination_signal_ends_without_asking_data() {
    QTest::addColumn<bool>("while_asking");
    QTest::newRow("editing") << false;
    // The tray's Quit has the question open when the signal comes.
    QTest::newRow("question open") << true;
}

void TestMainWindowTray::a_termination_signal_ends_without_asking() {
    QFETCH(bool, while_asking);
    platform::quit_on_termination_signals(qApp);
    edit_a_button();
    ModalAnswerer answerer;
    QStringList asked;
    // Whatever is asked stays unanswered; the signal is sent once the question is up.
    answerer.answer_with([&](QWidget* dialog) {
        if (asked.isEmpty())
            ::kill(::getpid(), SIGTERM);
        asked.append(dialog->windowTitle());
        return false;
    });
    answerer.start();

    QCOMPARE(run_loop([&] {
                 if (while_asking)
                     tray_quit()->trigger();
                 else
                     ::kill(::getpid(), SIGTERM);
                 return false;
             }),
             0);
    QVERIFY(platform::termination_requested());
    asked.removeDuplicates();
    QCOMPARE(asked, while_asking ? QStringList{"Unsaved changes"} : QStringList{});
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(m_saved.isEmpty());
}

QTEST_MAIN(TestMainWindowTray)
#include "tst_main_window_tray.moc"
