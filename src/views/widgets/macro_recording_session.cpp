#include "views/widgets/macro_recording_session.h"

#include "utils/errors.h"
#include "utils/logging.h"
#include "workers/macro_recorder_worker.h"

#include <QThread>

namespace {
VELMORA_LOGGER(logger, "velmora.views.widgets.macro_recording_session")

// How long shutdown waits for a recorder that was asked to stop.
constexpr int STOP_WAIT_MS = 2000;
} // namespace

MacroRecordingSession::MacroRecordingSession(WorkerFactory factory, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)) {}

MacroRecordingSession::~MacroRecordingSession() {
    if (m_worker)
        m_worker->stop();
    if (m_thread) {
        m_thread->quit();
        if (!m_thread->wait(STOP_WAIT_MS)) {
            // The worker is still inside run(); deleting it now would pull its state from
            // under that thread. Leave both to the process's end instead.
            logger().error(QStringLiteral("The macro recorder did not stop in time."));
            m_thread->setParent(nullptr);
            return;
        }
    }
    delete m_worker; // on a finished thread; nothing of it runs any more
}

void MacroRecordingSession::start() {
    if (m_running || m_thread)
        return;
    m_running = true;
    m_finished_sent = false;

    auto* thread = new QThread(this);
    thread->setObjectName(QStringLiteral("MacroRecorder"));
    MacroRecorderWorker* worker = m_factory ? m_factory() : new MacroRecorderWorker();
    worker->moveToThread(thread);
    m_thread = thread;
    m_worker = worker;

    connect(worker, &MacroRecorderWorker::step_recorded, this,
            &MacroRecordingSession::step_recorded, Qt::QueuedConnection);
    connect(worker, &MacroRecorderWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(worker, &MacroRecorderWorker::finished, this,
            &MacroRecordingSession::on_worker_finished, Qt::QueuedConnection);
    // The thread's entry: the one place where the recorder's run meets this thread, so it
    // catches what run() lets escape and still ends the thread and the session.
    connect(thread, &QThread::started, worker, [this, worker, thread] {
        QString failure;
        try {
            worker->run();
            return;
        } catch (const VelmoraError& e) {
            failure = e.message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        logger().error(QStringLiteral("Macro recording failed: ") + failure);
        thread->quit();
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                emit failed(failure);
                on_worker_finished();
            },
            Qt::QueuedConnection);
    });
    thread->start();
}

void MacroRecordingSession::stop() {
    // The recorder's stop() is made to be called from another thread while run() blocks its
    // own; a queued call would never be served.
    if (m_worker)
        m_worker->stop();
}

void MacroRecordingSession::on_worker_finished() {
    if (m_finished_sent)
        return;
    m_finished_sent = true;
    m_running = false;
    if (m_thread)
        m_thread->wait(STOP_WAIT_MS);
    emit finished();
}
