// The application as a real child process on a real X server with a system tray (the test
// holds the tray): a termination signal still ends it, and a second start brings a window that
// was closed to the tray back.

#include "support/app_process.h"
#include "support/system_tray_owner.h"

#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace app_process;

namespace {

const QString kTitle = QStringLiteral("default — Velmora");

QProcessEnvironment tray_environment(const QString& config_home, const QString& temp) {
    QProcessEnvironment env = environment(config_home, QStringLiteral("xcb"));
    env.insert(QStringLiteral("TMPDIR"), temp);
    // The X11 tray of the test, not a desktop's D-Bus one.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

} // namespace

class TestEntryPointTray : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void a_termination_signal_ends_it_with_a_tray_data();
    void a_termination_signal_ends_it_with_a_tray();
    void a_second_start_brings_the_window_back_from_the_tray();

private:
    // Starts the application and waits until it has loaded its first profile and docked its
    // icon in the tray.
    bool start_in_tray(QProcess& app);

    std::unique_ptr<SystemTrayOwner> m_tray;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_temp;
};

void TestEntryPointTray::initTestCase() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server (run under xvfb-run)");
}

void TestEntryPointTray::init() {
    // The previous test's tray is released as its connection closes, which the server may take
    // a moment to carry out.
    QTRY_VERIFY2_WITH_TIMEOUT((m_tray = std::make_unique<SystemTrayOwner>())->owns_tray(),
                              "another program holds the system tray of this display", 10000);
    m_home = std::make_unique<QTemporaryDir>();
    m_temp = std::make_unique<QTemporaryDir>();
}

void TestEntryPointTray::cleanup() {
    m_tray.reset();
}

bool TestEntryPointTray::start_in_tray(QProcess& app) {
    const int docked = m_tray->dock_requests();
    return start_loaded(app, tray_environment(m_home->path(), m_temp->path()),
                        [&] { return m_tray->dock_requests() > docked; });
}

void TestEntryPointTray::a_termination_signal_ends_it_with_a_tray_data() {
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestEntryPointTray::a_termination_signal_ends_it_with_a_tray() {
    QFETCH(int, signal_number);
    QProcess app;
    QVERIFY(start_in_tray(app));
    const QByteArray err = terminate_cleanly(app, signal_number);
    // Still running would mean the signal only hid the window to the tray.
    QCOMPARE(err.count(CLEANUP), 1);
    QVERIFY2(!err.contains("Thread did not terminate gracefully"), err.constData());
}

void TestEntryPointTray::a_second_start_brings_the_window_back_from_the_tray() {
    QProcess first;
    QVERIFY(start_in_tray(first));
    QList<unsigned long> windows;
    QTRY_VERIFY_WITH_TIMEOUT((windows = m_tray->windows_of(first.processId(), kTitle)).size() == 1,
                             20000);
    const unsigned long window = windows.first();
    QTRY_VERIFY_WITH_TIMEOUT(m_tray->is_viewable(window), 20000);
    // Closed as a window manager closes it: with a tray it only goes to the tray.
    m_tray->request_close(window);
    QTRY_VERIFY_WITH_TIMEOUT(!m_tray->is_viewable(window), 20000);
    QCOMPARE(first.state(), QProcess::Running);

    QProcess second;
    second.setProcessEnvironment(tray_environment(m_home->path(), m_temp->path()));
    second.start(QStringLiteral(VELMORA_APP_PATH), QStringList());
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardError().contains(ALREADY_RUNNING));

    QTRY_VERIFY_WITH_TIMEOUT(m_tray->is_viewable(window), 20000);
    const QByteArray err = terminate_cleanly(first);
    QCOMPARE(err.count(WINDOW_SHOWN), 1);
    QCOMPARE(err.count(CLEANUP), 1);
}

QTEST_GUILESS_MAIN(TestEntryPointTray)
#include "tst_entry_point_tray.moc"
