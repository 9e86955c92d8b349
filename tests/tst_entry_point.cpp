// The application's entry point as a real child process: it starts with the default profile,
// shuts down cleanly when told to end, and says clearly why when it cannot start.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

QProcessEnvironment app_environment(const QString& config_home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config_home);
    // The application logs warnings and errors only unless told otherwise; these tests read its
    // info lines too.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velmora.*.info=true"));
    return env;
}

} // namespace

class TestEntryPoint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void starts_and_shuts_down_cleanly_when_told_to_end();
    void failing_start_is_reported();
};

void TestEntryPoint::starts_and_shuts_down_cleanly_when_told_to_end() {
    QTemporaryDir home;
    QProcess app;
    app.setProcessEnvironment(app_environment(home.path()));
    app.start(QStringLiteral(VELMORA_APP_PATH), QStringList());
    QVERIFY(app.waitForStarted());
    // The first profile is loaded at start-up.
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += app.readAllStandardOutput()).contains("Perfil 'default' cargado."), 20000);
    QVERIFY(QFile::exists(
        home.filePath(QStringLiteral("Velmora/Velmora Companion/default/default.json"))));

    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(20000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    const QByteArray err = app.readAllStandardError();
    QCOMPARE(err.count("Cleaning up background threads before closing..."), 1);
    QVERIFY2(!err.contains("Thread did not terminate gracefully"), err.constData());
    QVERIFY2(!err.contains("QThread: Destroyed while thread"), err.constData());
}

void TestEntryPoint::failing_start_is_reported() {
    // The configuration location is a file, so no profile can be written there.
    QTemporaryDir home;
    QFile blocker(home.filePath(QStringLiteral("Velmora")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcess app;
    app.setProcessEnvironment(app_environment(home.path()));
    app.start(QStringLiteral(VELMORA_APP_PATH), QStringList());
    QVERIFY(app.waitForFinished(20000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    const QByteArray err = app.readAllStandardError();
    QVERIFY2(err.contains("Velmora Companion could not start:"), err.constData());
}

QTEST_GUILESS_MAIN(TestEntryPoint)
#include "tst_entry_point.moc"
