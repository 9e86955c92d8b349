// Threads that outlive the end of main(): a worker thread still logging while the process exits,
// and one that would not end even when forced, which keeps using state that exit destroys. Each
// runs in a child process of this test; a sanitizer build reports any use of freed state there.

#include "controllers/base_controller.h"
#include "utils/abandoned_threads.h"
#include "utils/logging.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

VELMORA_LOGGER(logger, "velmora.tests.abandoned_threads")

const char* const kLogThroughExit = "--log-through-exit";
const char* const kAbandonAThread = "--abandon-a-thread";

std::atomic<int> g_lines{0};

// Made before main() runs, so destroyed after every static made later (the loggers among them):
// it keeps the exit going for a moment, as tearing a whole application down does.
struct SlowExit {
    ~SlowExit() {
        if (g_lines > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
} g_slow_exit;
// State that exit destroys; the abandoned thread keeps reading it.
QStringList g_shared_state{QStringLiteral("one"), QStringLiteral("two")};

// A worker deaf to every request to stop.
class StubbornWorker : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void run() {
        for (;;) {
            logger().info(QStringLiteral("still here: ") + g_shared_state.join(QLatin1Char(' ')));
            ++g_lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// Child: a plain thread logs without pause while main returns and exit tears everything down.
// The lines bypass Qt's own formatting, which has exit-time state of its own (the application
// never logs from a running thread at exit: it ends its threads, or leaves without teardown when
// one will not end); what is checked here is the loggers' own state.
int log_through_exit() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        const QByteArray line = QByteArray(context.category) + ": " + text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    });
    std::thread([] {
        for (;;) {
            logger().warning(QStringLiteral("late line"));
            ++g_lines;
        }
    }).detach();
    while (g_lines < 100)
        std::this_thread::yield();
    return 0;
}

class StubbornController : public BaseController {
public:
    StubbornController() : BaseController(nullptr) {}
};

// Child: shuts a thread down as the controllers do at exit, gives up on it, and ends as the
// entry point does.
int abandon_a_thread(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BaseController::TERMINATE_WAIT_MS = 50;
    auto* thread = new QThread;
    auto* worker = new StubbornWorker;
    worker->moveToThread(thread);
    // Run from the thread's started signal, as every controller starts its worker: Qt keeps the
    // thread uncancellable meanwhile, so the forced termination cannot end it.
    QObject::connect(thread, &QThread::started, worker, &StubbornWorker::run);
    thread->start();
    while (g_lines < 10)
        std::this_thread::yield();
    StubbornController controller;
    controller.cleanup_thread(thread, worker, 50);
    if (!thread->isRunning())
        return 2;
    exit_now_if_threads_were_abandoned(0);
    return 3;
}

} // namespace

class TestAbandonedThreads : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_process_ends_cleanly_under_a_running_thread_data();
    void a_process_ends_cleanly_under_a_running_thread();
};

void TestAbandonedThreads::a_process_ends_cleanly_under_a_running_thread_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("logging while exit runs") << QString::fromLatin1(kLogThroughExit);
    QTest::newRow("thread left behind at shutdown") << QString::fromLatin1(kAbandonAThread);
}

void TestAbandonedThreads::a_process_ends_cleanly_under_a_running_thread() {
    QFETCH(QString, mode);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {mode});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray err = child.readAllStandardError();
    QVERIFY2(!err.contains("Sanitizer"), err.right(4000).constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kLogThroughExit) == 0)
        return log_through_exit();
    if (argc == 2 && std::strcmp(argv[1], kAbandonAThread) == 0)
        return abandon_a_thread(argc, argv);
    QCoreApplication app(argc, argv);
    TestAbandonedThreads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_abandoned_threads.moc"
