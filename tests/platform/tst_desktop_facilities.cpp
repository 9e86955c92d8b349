// The desktop facilities that need no X server: child processes and the URL opener, and the
// X11 backends' refusal when there is no display (offscreen).
#include "platform/desktop_error.h"
#include "platform/posix/posix_process_launcher.h"
#include "platform/qt/qt_url_opener.h"
#include "platform/x11/x11_keyboard_hook.h"
#include "platform/x11/x11_keyboard_injector.h"
#include "platform/x11/x11_screen_capture.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <thread>

// Receives the URLs that QDesktopServices hands to the test's handler.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
    QList<QThread*> threads;

public slots:
    void handle(const QUrl& url) {
        urls.append(url);
        threads.append(QThread::currentThread());
    }
};

class TestDesktopFacilities : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Offscreen: whatever the developer's session has, these tests see no display.
        qunsetenv("DISPLAY");
    }

    void no_display_is_a_clear_error_not_a_crash() {
        platform::x11::X11KeyboardInjector injector;
        try {
            injector.press(platform::NamedKey::Ctrl);
            QFAIL("no error");
        } catch (const platform::DesktopError& e) {
            QCOMPARE(e.message(), QStringLiteral("no X display available (DISPLAY is not set)"));
        }
        QVERIFY_THROWS_EXCEPTION(platform::DesktopError, injector.type(QStringLiteral("x")));
        platform::x11::X11ScreenCapture capture;
        QVERIFY_THROWS_EXCEPTION(platform::DesktopError, capture.capture_first_monitor());
        platform::x11::X11KeyboardHook hook;
        QVERIFY_THROWS_EXCEPTION(platform::DesktopError, hook.start({}));
        hook.stop();
        hook.wait();

        qputenv("DISPLAY", ":987654");
        try {
            injector.tap(platform::NamedKey::Enter);
            QFAIL("no error");
        } catch (const platform::DesktopError& e) {
            QCOMPARE(e.message(), QStringLiteral("cannot open the X display ':987654'"));
        }
        qunsetenv("DISPLAY");
    }

    void run_captures_exit_code_and_both_outputs() {
        platform::posix::PosixProcessLauncher launcher;
        const auto result = launcher.run(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("printf 'out'; printf 'err' >&2; exit 3")}, 5000);
        QVERIFY(!result.timed_out);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exit_code, 3);
        QCOMPARE(result.standard_output, QByteArray("out"));
        QCOMPARE(result.standard_error, QByteArray("err"));
    }

    void arguments_reach_the_program_unchanged() {
        platform::posix::PosixProcessLauncher launcher;
        const QStringList args{QStringLiteral("-c"),    QStringLiteral("printf '%s|' \"$@\""),
                               QStringLiteral("sh"),    QStringLiteral("a b"),
                               QStringLiteral("$HOME"), QStringLiteral("; rm -rf x"),
                               QStringLiteral("*")};
        const auto result = launcher.run(QStringLiteral("sh"), args, 5000);
        QCOMPARE(result.exit_code, 0);
        QCOMPARE(result.standard_output, QByteArray("a b|$HOME|; rm -rf x|*|"));
    }

    void a_command_over_its_limit_is_killed_with_its_children() {
        platform::posix::PosixProcessLauncher launcher;
        QElapsedTimer timer;
        timer.start();
        // The shell's child keeps the output pipe open: only killing the group ends the wait.
        const auto result = launcher.run(
            QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 5; echo x")}, 1000);
        const qint64 elapsed = timer.elapsed();
        QVERIFY(result.timed_out);
        QVERIFY2(elapsed >= 900 && elapsed < 4000, qPrintable(QString::number(elapsed)));
    }

    void a_missing_program_cannot_start_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("message");
        QTest::newRow("path") << "/nonexistent/tool"
                              << "No such file or directory: '/nonexistent/tool'";
        QTest::newRow("name") << "velmora-no-such-program"
                              << "cannot start 'velmora-no-such-program'";
        QTest::newRow("empty") << ""
                               << "No such file or directory: ''";
    }
    void a_missing_program_cannot_start() {
        QFETCH(QString, program);
        QFETCH(QString, message);
        platform::posix::PosixProcessLauncher launcher;
        try {
            launcher.run(program, {}, 1000);
            QFAIL("run: no error");
        } catch (const platform::DesktopError& e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
        try {
            launcher.start_detached(program);
            QFAIL("start_detached: no error");
        } catch (const platform::DesktopError& e) {
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
    }

    void start_detached_does_not_wait_and_keeps_the_working_folder() {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("tool.sh"));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            "#!/bin/sh\nsleep 0.5\npwd > \"$VELMORA_TEST_MARK.tmp\"\nmv \"$VELMORA_TEST_MARK.tmp\" "
            "\"$VELMORA_TEST_MARK\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString mark = dir.filePath(QStringLiteral("mark"));
        qputenv("VELMORA_TEST_MARK", mark.toLocal8Bit());

        platform::posix::PosixProcessLauncher launcher;
        launcher.start_detached(script);
        QVERIFY(!QFile::exists(mark));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 5000);
        QFile out(mark);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(out.readAll()).trimmed(), QDir::currentPath());
    }

    void url_opener_hands_the_url_to_the_desktop_on_the_gui_thread() {
        UrlSink sink;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "handle");
        platform::QtUrlOpener opener;
        QVERIFY(opener.open(QUrl(QStringLiteral("https://example.org/a"))));
        std::thread other(
            [&] { QVERIFY(opener.open(QUrl(QStringLiteral("https://example.org/b")))); });
        other.join();
        QTRY_COMPARE(sink.urls.size(), 2);
        QCOMPARE(sink.urls.at(0), QUrl(QStringLiteral("https://example.org/a")));
        QCOMPARE(sink.urls.at(1), QUrl(QStringLiteral("https://example.org/b")));
        QCOMPARE(sink.threads.at(1), qApp->thread());
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
};

QTEST_MAIN(TestDesktopFacilities)
#include "tst_desktop_facilities.moc"
