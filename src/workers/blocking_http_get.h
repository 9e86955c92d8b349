#pragma once

#include "utils/errors.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>

class QDeadlineTimer;
class QThread;

// A failure of the HTTP layer: no connection, a time-out, an answer the client reports as an
// error, a body shorter than its "Content-Length".
class HttpError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
    ~HttpError() override;
};

// The caller's cancel flag was seen set while it waited.
class HttpCanceled : public HttpError {
public:
    using HttpError::HttpError;
    ~HttpCanceled() override;
};

// One HTTP GET read as a stream by a caller that blocks, as a plain socket would. The transfer
// runs on a thread of its own with a network client of its own, so the calling thread runs no
// event loop while it waits and nothing of the caller's is serviced meanwhile. Only http and
// https addresses are taken; the client follows redirects but never to another scheme and never
// from https down to http.
class BlockingHttpGet {
public:
    // Sends the request at once. `timeout_ms` bounds the connection and each wait for data.
    // While `canceled` (when given) is set, every wait ends within CANCEL_POLL_MS by throwing
    // HttpCanceled, so another thread can end a stalled transfer at once.
    BlockingHttpGet(const QUrl& url, int timeout_ms, const std::atomic<bool>* canceled = nullptr);
    // Cuts a transfer that is still running.
    ~BlockingHttpGet();
    BlockingHttpGet(const BlockingHttpGet&) = delete;
    BlockingHttpGet& operator=(const BlockingHttpGet&) = delete;

    // Waits until a successful answer's headers are in; throws HttpError otherwise.
    void wait_for_headers();
    // A header of the answer as sent; empty when absent. After wait_for_headers().
    QByteArray raw_header(const QByteArray& name) const;
    // Up to `max` bytes of the body, waiting for at least one; empty at its end. Throws HttpError
    // when the transfer fails, after the bytes that came before the failure.
    QByteArray read(qint64 max);

    static constexpr int CANCEL_POLL_MS = 50;

    struct Shared;
    class Fetcher;

private:
    // Waits for a change of the shared state until `deadline`; false when it ran out. Throws
    // HttpCanceled once the cancel flag is set. Called with the shared mutex held.
    bool wait_for_change(const QDeadlineTimer& deadline);

    std::shared_ptr<Shared> m_shared;
    Fetcher* m_fetcher = nullptr;
    std::unique_ptr<QThread> m_thread;
    int m_timeout_ms;
    const std::atomic<bool>* m_canceled;
};
