#pragma once

#include <QThread>
#include <memory>

// Ends a worker that runs on a QThread of its own: asks the worker to stop, ends the thread's
// event loop and waits for the thread. Both are released once the thread has ended; false, with
// nothing released, when it did not end within timeout_ms.
template <typename Worker>
bool end_worker_thread(std::unique_ptr<Worker>& worker, std::unique_ptr<QThread>& thread,
                       int timeout_ms = 5000) {
    worker->stop();
    thread->quit();
    if (!thread->wait(timeout_ms))
        return false;
    worker.reset();
    thread.reset();
    return true;
}
