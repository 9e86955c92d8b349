// The application's entry point as a real child process: it starts with the default profile,
// shuts down cleanly when told to end, says clearly why when it cannot start, and runs once per
// configuration folder.

#include "support/app_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace app_process;

class TestEntryPoint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void starts_and_shuts_down_cleanly_when_told_to_end();
    void failing_start_is_reported();
    void a_lock_left_by_a_crash_does_not_block_the_start_data();
    void a_lock_left_by_a_crash_does_not_block_the_start();
    void a_second_start_shows_the_first_and_only_its_request_counts();
};

void TestEntryPoint::starts_and_shuts_down_cleanly_when_told_to_end() {
    QTemporaryDir home;
    QProcess app;
    app.setProcessEnvironment(environment(home.path()));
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
    app.setProcessEnvironment(environment(home.path()));
    app.start(QStringLiteral(VELMORA_APP_PATH), QStringList());
    QVERIFY(app.waitForFinished(20000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 1);
    const QByteArray err = app.readAllStandardError();
    QVERIFY2(err.contains("Velmora Companion could not start:"), err.constData());
}

void TestEntryPoint::a_lock_left_by_a_crash_does_not_block_the_start_data() {
    QTest::addColumn<bool>("crash");
    QTest::newRow("killed copy") << true;
    // What a crash while the lock was being written leaves: a lock naming no process.
    QTest::newRow("empty lock file") << false;
}

void TestEntryPoint::a_lock_left_by_a_crash_does_not_block_the_start() {
    QFETCH(bool, crash);
    QTemporaryDir home;
    const QString lock = home.filePath(QStringLiteral("Velmora/Velmora Companion/.velmora.lock"));
    const QProcessEnvironment env = environment(home.path());
    if (crash) {
        QProcess first;
        QVERIFY(start_loaded(first, env));
        first.kill();
        QVERIFY(first.waitForFinished(20000));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(lock).path()));
        QFile empty(lock);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::exists(lock));

    QProcess app;
    QVERIFY(start_loaded(app, env));
    const QByteArray err = terminate_cleanly(app);
    QCOMPARE(err.count(CLEANUP), 1);
    QVERIFY(!QFile::exists(lock));
}

void TestEntryPoint::a_second_start_shows_the_first_and_only_its_request_counts() {
    QTemporaryDir home;
    QTemporaryDir temp; // where the running copy's socket goes, and nothing else
    QProcessEnvironment env = environment(home.path());
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    QProcess first;
    QVERIFY(start_loaded(first, env));
    const QStringList sockets =
        QDir(temp.path()).entryList({QStringLiteral("velmora-*")}, QDir::System);
    QCOMPARE(sockets.size(), 1);

    // Anything but the one request is dropped: other words, more than the request, the request
    // cut short and then silence.
    const QList<QByteArray> others = {"SHOW\n", "VELMORA_SHOW_WINDOW\nAND MORE",
                                      QByteArray(64 * 1024, 'A'), "VELMORA_SHOW"};
    for (const QByteArray& request : others) {
        QLocalSocket socket;
        socket.connectToServer(temp.filePath(sockets.first()));
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        socket.flush();
        QVERIFY2(socket.state() == QLocalSocket::UnconnectedState ||
                     socket.waitForDisconnected(20000),
                 request.left(20).constData());
    }

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(VELMORA_APP_PATH), QStringList());
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardError().contains(ALREADY_RUNNING));
    QVERIFY(!second.readAllStandardOutput().contains(LOADED));

    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += first.readAllStandardError()).contains(WINDOW_SHOWN), 20000);
    err += terminate_cleanly(first);
    QCOMPARE(err.count(WINDOW_SHOWN), 1);
    QCOMPARE(err.count(CLEANUP), 1);
}

QTEST_GUILESS_MAIN(TestEntryPoint)
#include "tst_entry_point.moc"
