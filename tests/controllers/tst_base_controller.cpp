// BaseController: the worker-thread factory, the shutdown of a worker thread in each of its
// branches (forced termination included, with real threads), and the message operations on the
// real window with its message boxes answered.

#include "controllers/base_controller.h"
#include "support/log_capture.h"
#include "support/modal_answerer.h"
#include "views/main_window.h"

#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTranslator>
#include <atomic>
#include <stdexcept>

namespace {

const QString kCategory = QStringLiteral("velmora.controllers.base_controller");

// ThreadSanitizer loses track of a thread that is cancelled inside the (uninstrumented) Qt
// library and reports that as its own failure; the forced-termination cases are left out there.
#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

// The shared record of what a worker was asked and did; outlives the worker.
struct Probe {
    std::atomic<int> stop_calls{0};
    std::atomic<bool> running{false};
    std::atomic<bool> stop_requested{false};
    // A worker that ignores stop() loops until released.
    std::atomic<bool> released{false};
    QStringList constructor_arguments;
};

// Runs until stop() (or, when deaf, until released), sleeping in short steps so that a forced
// termination finds it at a cancellation point.
class StoppableWorker : public QObject {
    Q_OBJECT
public:
    enum class Kind { Obedient, Deaf, Throwing };

    StoppableWorker(Probe* probe, Kind kind) : m_probe(probe), m_kind(kind) {}

    Q_INVOKABLE void stop() {
        ++m_probe->stop_calls;
        if (m_kind == Kind::Throwing)
            throw std::runtime_error("boom");
        m_probe->stop_requested = true;
    }

public Q_SLOTS:
    void run() {
        m_probe->running = true;
        for (;;) {
            if (m_kind == Kind::Deaf) {
                if (m_probe->released)
                    break;
            } else if (m_probe->stop_requested || m_probe->released) {
                break;
            }
            QThread::msleep(2);
        }
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();

private:
    Probe* m_probe;
    Kind m_kind;
};

// A worker with no stop operation at all: it only sits in its thread's event loop.
class PlainWorker : public QObject {
    Q_OBJECT
public:
    PlainWorker() = default;
    // Not in the meta-object, so the clean-up must not find it.
    void stop() { ++calls; }
    int calls = 0;

Q_SIGNALS:
    void finished();
};

// A worker built from the factory's arguments, recording them.
class ArgumentWorker : public QObject {
    Q_OBJECT
public:
    ArgumentWorker(Probe* probe, const QString& first, int second) {
        probe->constructor_arguments = {first, QString::number(second)};
    }
public Q_SLOTS:
    void work() { Q_EMIT finished(); }
Q_SIGNALS:
    void finished();
};

class FailingWorker : public QObject {
    Q_OBJECT
public:
    FailingWorker() { throw std::runtime_error("cannot build"); }
Q_SIGNALS:
    void finished();
};

// A concrete controller, as the feature controllers derive from the base.
class SampleController : public BaseController {
    Q_OBJECT
public:
    using BaseController::BaseController;
};

// Marks every text it is asked for with its context, to show what is looked up and where.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override {
        if (QLatin1String(context) != QLatin1String("SampleController"))
            return QString();
        return QStringLiteral("[") + QString::fromUtf8(source) + QStringLiteral("]");
    }
    bool isEmpty() const override { return false; }
};

} // namespace

class TestBaseController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_logs = std::make_unique<LogCapture>();
        BaseController::TERMINATE_WAIT_MS = 2000;
    }
    void cleanup() {
        m_logs.reset();
        BaseController::TERMINATE_WAIT_MS = 2000;
    }

    void factory_builds_a_wired_thread_that_is_not_started();
    void factory_passes_the_arguments_on();
    void factory_failure_reaches_the_caller();

    void cleanup_without_thread();
    void cleanup_of_a_thread_that_is_not_running();
    void cleanup_of_a_thread_that_is_not_running_data();
    void cleanup_stops_quits_and_waits();
    void cleanup_stops_quits_and_waits_data();
    void cleanup_survives_a_throwing_stop();
    void cleanup_forces_a_thread_that_overruns();
    void cleanup_forces_a_thread_that_overruns_data();
    void cleanup_gives_up_on_a_thread_that_will_not_die();
    void cleanup_of_a_deleted_thread();

    void messages_are_translated_whole_in_the_controller_context();
    void messages_are_translated_whole_in_the_controller_context_data();

private:
    QStringList base_logs(QtMsgType type) const { return m_logs->messages(kCategory, type); }
    QStringList all_base_logs() const { return m_logs->messages(kCategory); }

    std::unique_ptr<LogCapture> m_logs;
};

void TestBaseController::factory_builds_a_wired_thread_that_is_not_started() {
    SampleController controller(nullptr);
    Probe probe;
    auto [thread, worker] =
        controller._create_worker_thread<ArgumentWorker>(&probe, QStringLiteral("a"), 1);
    QPointer<QThread> thread_guard(thread);
    QPointer<ArgumentWorker> worker_guard(worker);

    QVERIFY(!thread->isRunning());
    QVERIFY(!thread->isFinished());
    QCOMPARE(thread->parent(), nullptr);
    QCOMPARE(worker->parent(), nullptr);
    QCOMPARE(worker->QObject::thread(), thread);

    // Nothing happens until the caller connects started and starts the thread; then the
    // worker's finished ends the thread and both objects go away.
    QTest::qWait(20);
    QVERIFY(!thread->isRunning());
    connect(thread, &QThread::started, worker, &ArgumentWorker::work);
    thread->start();
    QTRY_VERIFY(worker_guard.isNull());
    QTRY_VERIFY(thread_guard.isNull());
}

void TestBaseController::factory_passes_the_arguments_on() {
    SampleController controller(nullptr);
    Probe probe;
    auto [thread, worker] =
        controller._create_worker_thread<ArgumentWorker>(&probe, QStringLiteral("port-7"), 42);
    QCOMPARE(probe.constructor_arguments,
             (QStringList{QStringLiteral("port-7"), QStringLiteral("42")}));
    delete worker;
    delete thread;
}

void TestBaseController::factory_failure_reaches_the_caller() {
    SampleController controller(nullptr);
    bool raised = false;
    try {
        controller._create_worker_thread<FailingWorker>();
    } catch (const std::runtime_error& e) {
        raised = QLatin1String(e.what()) == QLatin1String("cannot build");
    }
    QVERIFY(raised);
}

void TestBaseController::cleanup_without_thread() {
    SampleController controller(nullptr);
    Probe probe;
    StoppableWorker worker(&probe, StoppableWorker::Kind::Obedient);
    controller.cleanup_thread(nullptr, &worker);
    QCOMPARE(probe.stop_calls.load(), 0);
    QVERIFY(all_base_logs().isEmpty());
}

void TestBaseController::cleanup_of_a_thread_that_is_not_running_data() {
    QTest::addColumn<bool>("finished_before");
    QTest::newRow("never started") << false;
    QTest::newRow("already finished") << true;
}

void TestBaseController::cleanup_of_a_thread_that_is_not_running() {
    QFETCH(bool, finished_before);
    SampleController controller(nullptr);
    Probe probe;
    StoppableWorker worker(&probe, StoppableWorker::Kind::Obedient);
    QThread thread;
    if (finished_before) {
        thread.start();
        thread.quit();
        QVERIFY(thread.wait(5000));
    }
    controller.cleanup_thread(&thread, &worker);
    QCOMPARE(probe.stop_calls.load(), 0);
    QVERIFY(!thread.isRunning());
    QVERIFY(all_base_logs().isEmpty());
}

void TestBaseController::cleanup_stops_quits_and_waits_data() {
    QTest::addColumn<QString>("worker_kind");
    // The thread runs its event loop; the clean-up's quit is what ends it.
    QTest::newRow("no worker") << QStringLiteral("none");
    QTest::newRow("worker without stop") << QStringLiteral("plain");
    // The thread is inside the worker's run; stop() ends it, then quit ends the thread.
    QTest::newRow("worker with stop") << QStringLiteral("stoppable");
}

void TestBaseController::cleanup_stops_quits_and_waits() {
    QFETCH(QString, worker_kind);
    SampleController controller(nullptr);
    Probe probe;
    QThread thread;
    PlainWorker plain;
    StoppableWorker* stoppable = nullptr;
    QObject* worker = nullptr;
    if (worker_kind == QLatin1String("plain")) {
        worker = &plain;
    } else if (worker_kind == QLatin1String("stoppable")) {
        stoppable = new StoppableWorker(&probe, StoppableWorker::Kind::Obedient);
        stoppable->moveToThread(&thread);
        connect(&thread, &QThread::started, stoppable, &StoppableWorker::run);
        worker = stoppable;
    }
    thread.start();
    if (stoppable)
        QTRY_VERIFY(probe.running.load());
    else
        QTRY_VERIFY(thread.isRunning());

    controller.cleanup_thread(&thread, worker);

    QVERIFY(thread.isFinished());
    QCOMPARE(probe.stop_calls.load(), stoppable ? 1 : 0);
    QCOMPARE(plain.calls, 0);
    QVERIFY(base_logs(QtWarningMsg).isEmpty());
    QVERIFY(base_logs(QtCriticalMsg).isEmpty());
    delete stoppable;
}

void TestBaseController::cleanup_survives_a_throwing_stop() {
    SampleController controller(nullptr);
    Probe probe;
    QThread thread;
    StoppableWorker worker(&probe, StoppableWorker::Kind::Throwing);
    thread.start();
    QTRY_VERIFY(thread.isRunning());

    controller.cleanup_thread(&thread, &worker);

    QCOMPARE(probe.stop_calls.load(), 1);
    QCOMPARE(base_logs(QtCriticalMsg), QStringList{QStringLiteral("Error stopping worker: boom")});
    QVERIFY(base_logs(QtWarningMsg).isEmpty());
    QVERIFY(thread.isFinished());
}

void TestBaseController::cleanup_forces_a_thread_that_overruns_data() {
    QTest::addColumn<int>("timeout_ms");
    QTest::newRow("short time-out") << 50;
    // A zero wait gives up at once: the thread is terminated right after the quit request.
    QTest::newRow("zero time-out") << 0;
}

void TestBaseController::cleanup_forces_a_thread_that_overruns() {
    QFETCH(int, timeout_ms);
    if (kUnderThreadSanitizer)
        QSKIP("thread cancellation is not supported under ThreadSanitizer");
    SampleController controller(nullptr);
    Probe probe;
    QThread thread;
    // Deaf to stop(): only the forced termination ends its thread. It runs from the thread's
    // event loop, where the thread can be cancelled.
    auto* worker = new StoppableWorker(&probe, StoppableWorker::Kind::Deaf);
    worker->moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(worker, &StoppableWorker::run, Qt::QueuedConnection);
    QTRY_VERIFY(probe.running.load());

    controller.cleanup_thread(&thread, worker, timeout_ms);

    QCOMPARE(probe.stop_calls.load(), 1);
    QCOMPARE(base_logs(QtWarningMsg),
             QStringList{QStringLiteral("Thread did not terminate gracefully. Forcing.")});
    QVERIFY(base_logs(QtCriticalMsg).isEmpty());
    QVERIFY(thread.isFinished());
    // The worker never got to emit finished; its thread is gone, so it is ours to delete.
    delete worker;
}

void TestBaseController::cleanup_gives_up_on_a_thread_that_will_not_die() {
    if (kUnderThreadSanitizer)
        QSKIP("thread cancellation is not supported under ThreadSanitizer");
    BaseController::TERMINATE_WAIT_MS = 100;
    SampleController controller(nullptr);
    Probe probe;
    QThread thread;
    // Started from the thread's started signal, as every caller of the factory starts its
    // worker: Qt keeps the thread uncancellable while that signal is delivered, so the forced
    // termination stays pending and the thread runs on.
    auto* worker = new StoppableWorker(&probe, StoppableWorker::Kind::Deaf);
    worker->moveToThread(&thread);
    connect(&thread, &QThread::started, worker, &StoppableWorker::run);
    thread.start();
    QTRY_VERIFY(probe.running.load());

    controller.cleanup_thread(&thread, worker, 50);

    QVERIFY(thread.isRunning());
    QCOMPARE(probe.stop_calls.load(), 1);
    QCOMPARE(base_logs(QtWarningMsg),
             QStringList{QStringLiteral("Thread did not terminate gracefully. Forcing.")});
    QCOMPARE(base_logs(QtCriticalMsg),
             QStringList{QStringLiteral(
                 "Thread still running 100 ms after forced termination; leaving it behind.")});

    // Let it end so the test leaves nothing behind (the pending cancellation may take it on
    // its way out).
    probe.released = true;
    QVERIFY(thread.wait(5000));
    delete worker;
}

void TestBaseController::cleanup_of_a_deleted_thread() {
    SampleController controller(nullptr);
    Probe probe;
    StoppableWorker worker(&probe, StoppableWorker::Kind::Obedient);
    auto* thread = new QThread;
    QPointer<QThread> guard(thread);
    delete thread;
    controller.cleanup_thread(guard, &worker);
    QCOMPARE(probe.stop_calls.load(), 0);
    QVERIFY(all_base_logs().isEmpty());
}

void TestBaseController::messages_are_translated_whole_in_the_controller_context_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("error") << QStringLiteral("error") << QMessageBox::Critical;
    QTest::newRow("info") << QStringLiteral("info") << QMessageBox::Information;
    QTest::newRow("warning") << QStringLiteral("warning") << QMessageBox::Warning;
}

void TestBaseController::messages_are_translated_whole_in_the_controller_context() {
    QFETCH(QString, kind);
    QFETCH(QMessageBox::Icon, icon);
    View view;
    SampleController controller(&view);
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);

    ModalAnswerer answerer;
    answerer.start();
    const QString message = QStringLiteral("Failed to connect: /dev/ttyACM0 busy");
    if (kind == QLatin1String("error"))
        controller.show_error(QStringLiteral("Connection Error"), message);
    else if (kind == QLatin1String("info"))
        controller.show_info(QStringLiteral("Connection Error"), message);
    else
        controller.show_warning(QStringLiteral("Connection Error"), message);
    QCoreApplication::removeTranslator(&translator);

    const QList<ModalAnswerer::Seen> seen = answerer.seen();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].title, QStringLiteral("[Connection Error]"));
    QCOMPARE(seen[0].text, QStringLiteral("[") + message + QStringLiteral("]"));
    QCOMPARE(seen[0].icon, icon);
}

QTEST_MAIN(TestBaseController)
#include "tst_base_controller.moc"
