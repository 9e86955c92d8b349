#include "workers/blocking_http_get.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QWaitCondition>
#include <algorithm>

HttpError::~HttpError() = default;
HttpCanceled::~HttpCanceled() = default;

namespace {

// What the transfer thread holds for the reader at most; the reply's own buffer is as small,
// so a reader that falls behind pauses the socket instead of filling memory.
constexpr qint64 BUFFER_BYTES = 64 * 1024;
// Margin over the client's own time-out before a waiting reader gives up by itself.
constexpr int WAIT_MARGIN_MS = 5000;

bool allowed_scheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool successful(const QNetworkReply* reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

} // namespace

struct BlockingHttpGet::Shared {
    QMutex mutex;
    QWaitCondition changed;
    bool headers = false;
    QList<QNetworkReply::RawHeaderPair> raw_headers;
    QByteArray buffer;
    bool drained = false; // the body has ended and every byte is in `buffer` or already read
    QString error;
};

class BlockingHttpGet::Fetcher : public QObject {
public:
    Fetcher(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    void start(const QUrl& url, int timeout_ms) {
        m_manager = new QNetworkAccessManager(this);
        QNetworkRequest request(url);
        request.setTransferTimeout(timeout_ms);
        m_timeout_ms = timeout_ms;
        m_reply = m_manager->get(request);
        m_reply->setReadBufferSize(BUFFER_BYTES);
        connect(m_reply, &QNetworkReply::readyRead, this, &Fetcher::pump);
        connect(m_reply, &QNetworkReply::finished, this, &Fetcher::finish);
    }

    // Moves what the reply holds into the shared buffer, as far as it has room.
    void pump() {
        if (!m_reply || m_failed)
            return;
        QMutexLocker lock(&m_shared->mutex);
        if (!successful(m_reply)) {
            // An error answer's body is not the resource; the reply's end reports the error.
            m_reply->readAll();
            return;
        }
        if (!m_shared->headers) {
            m_shared->headers = true;
            m_shared->raw_headers = m_reply->rawHeaderPairs();
        }
        const qint64 room = BUFFER_BYTES - m_shared->buffer.size();
        if (room > 0 && m_reply->bytesAvailable() > 0)
            m_shared->buffer += m_reply->read(room);
        if (m_reply->isFinished() && m_reply->bytesAvailable() == 0)
            m_shared->drained = true;
        m_shared->changed.wakeAll();
    }

private:
    void finish() {
        if (m_failed)
            return;
        if (m_reply->error() == QNetworkReply::OperationCanceledError) {
            // The client's own time-out cancels the transfer; say so.
            fail(QStringLiteral("no answer within %1 ms").arg(m_timeout_ms));
            return;
        }
        // A body shorter than its "Content-Length" is among these ("Connection closed").
        if (m_reply->error() != QNetworkReply::NoError) {
            fail(m_reply->errorString());
            return;
        }
        // An answer outside 2xx that the client lets pass (a 3xx it does not follow, a 1xx) has
        // no body for the reader, who would otherwise wait out its whole time-out.
        if (!successful(m_reply)) {
            fail(
                QStringLiteral("the server answered %1 %2")
                    .arg(
                        m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString(),
                        m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
            return;
        }
        pump();
    }

    void fail(const QString& text) {
        m_failed = true;
        {
            QMutexLocker lock(&m_shared->mutex);
            if (m_shared->error.isEmpty())
                m_shared->error = text;
            m_shared->changed.wakeAll();
        }
    }

    std::shared_ptr<Shared> m_shared;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
    int m_timeout_ms = 0;
    bool m_failed = false;
};

BlockingHttpGet::BlockingHttpGet(const QUrl& url, int timeout_ms, const std::atomic<bool>* canceled)
    : m_shared(std::make_shared<Shared>()), m_thread(std::make_unique<QThread>()),
      m_timeout_ms(std::max(timeout_ms, 0)), m_canceled(canceled) {
    if (!url.isValid() || !allowed_scheme(url))
        throw HttpError(QStringLiteral("unsupported address '%1': only http and https are used")
                            .arg(url.toString()));
    m_fetcher = new Fetcher(m_shared);
    m_fetcher->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_fetcher, &QObject::deleteLater);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_fetcher,
        [fetcher = m_fetcher, url, timeout_ms = m_timeout_ms] { fetcher->start(url, timeout_ms); },
        Qt::QueuedConnection);
}

BlockingHttpGet::~BlockingHttpGet() {
    if (!m_thread)
        return;
    // The thread's end deletes the fetcher, and with it the client and a reply still running.
    m_thread->quit();
    if (!m_thread->wait(QDeadlineTimer(m_timeout_ms + WAIT_MARGIN_MS)))
        (void)m_thread.release(); // never seen; a thread object must not die while it runs
}

bool BlockingHttpGet::wait_for_change(const QDeadlineTimer& deadline) {
    const auto canceled = [this] { return m_canceled && m_canceled->load(); };
    if (canceled())
        throw HttpCanceled(QStringLiteral("the transfer was canceled"));
    if (!m_canceled)
        return m_shared->changed.wait(&m_shared->mutex, deadline);
    // Nothing wakes this wait when the flag is set, so it looks at the flag between slices.
    for (;;) {
        const QDeadlineTimer slice(std::min<qint64>(CANCEL_POLL_MS, deadline.remainingTime()));
        if (m_shared->changed.wait(&m_shared->mutex, slice))
            return true;
        if (canceled())
            throw HttpCanceled(QStringLiteral("the transfer was canceled"));
        if (deadline.hasExpired())
            return false;
    }
}

void BlockingHttpGet::wait_for_headers() {
    QMutexLocker lock(&m_shared->mutex);
    const QDeadlineTimer deadline(m_timeout_ms + WAIT_MARGIN_MS);
    while (!m_shared->headers && m_shared->error.isEmpty()) {
        if (!wait_for_change(deadline))
            throw HttpError(QStringLiteral("no answer within %1 ms").arg(m_timeout_ms));
    }
    if (!m_shared->headers)
        throw HttpError(m_shared->error);
}

QByteArray BlockingHttpGet::raw_header(const QByteArray& name) const {
    QMutexLocker lock(&m_shared->mutex);
    for (const auto& [key, value] : std::as_const(m_shared->raw_headers)) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray BlockingHttpGet::read(qint64 max) {
    QByteArray piece;
    {
        QMutexLocker lock(&m_shared->mutex);
        const QDeadlineTimer deadline(m_timeout_ms + WAIT_MARGIN_MS);
        while (m_shared->buffer.isEmpty()) {
            if (!m_shared->error.isEmpty())
                throw HttpError(m_shared->error);
            if (m_shared->drained)
                return {};
            if (!wait_for_change(deadline))
                throw HttpError(QStringLiteral("no data within %1 ms").arg(m_timeout_ms));
        }
        piece = m_shared->buffer.left(max);
        m_shared->buffer.remove(0, piece.size());
    }
    // The reply may be holding more than the buffer had room for.
    QMetaObject::invokeMethod(m_fetcher, &Fetcher::pump, Qt::QueuedConnection);
    return piece;
}
