/*
 * Answers HTTP requests from a table of scripted responses, on a thread of its own. The worker
 * object lives on that thread, collects each connection's bytes until the request head is
 * complete, looks the path up and writes the answer, at once or in timed pieces. The test's thread
 * and the worker share just the script object, whose mutex guards both the responses and the
 * counters. Construction returns once the port is known, and destruction stops the thread and
 * waits for it.
 */
#include "support/loopback_http_server.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {

// Bounds a request head that has not ended yet; a connection that goes beyond it without a blank
// line is aborted unanswered.
constexpr qsizetype MAX_REQUEST_BYTES = 64 * 1024;

} // namespace

// Apart from its construction, this object is used on the server thread alone, so its own members
// need no lock.
class LoopbackHttpServer::Worker : public QObject {
public:
    explicit Worker(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

    quint16 listen() {
        m_server = new QTcpServer(this);
        // Port 0 lets the system pick a free port, so servers running side by side do not collide;
        // the chosen one is returned below.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            qFatal("loopback HTTP server: %s", qPrintable(m_server->errorString()));
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server->serverPort();
    }

private:
    void serve(QTcpSocket* socket) {
        // A head may arrive in several reads, so bytes gather per socket: "GET /a HT" alone finds
        // no blank line and waits for the next readyRead.
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0) {
            if (request.size() > MAX_REQUEST_BYTES) {
                m_pending.remove(socket);
                socket->abort();
            }
            return;
        }
        // "GET /v.json HTTP/1.1" splits into three parts and the path is the second, "/v.json". A
        // query string stays part of the path and must be scripted with it.
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        // This ends the life of the `request` reference, so the request line has to be parsed
        // before it.
        m_pending.remove(socket);
        // Bytes that arrive later, such as a request body, must not start a second answer or be
        // counted as another request.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        const QByteArray path = line.size() >= 2 ? line[1] : QByteArray();

        // The response is copied out under the lock and sent after its release, so the test may
        // change the script meanwhile. Counting comes first, so silent and 404 answers are counted
        // too.
        Response response;
        {
            QMutexLocker lock(&m_script->mutex);
            ++m_script->total;
            ++m_script->requests[path];
            auto it = m_script->responses.constFind(path);
            if (it != m_script->responses.constEnd()) {
                response = *it;
            } else {
                response.status = 404;
                response.reason = "Not Found";
                response.body = "not found";
            }
        }

        if (response.silent)
            return; // held open until the client gives up or the server goes

        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                          response.reason + "\r\nConnection: close\r\n";
        // The length is that of the full body, not of the shortened one: 10 bytes with
        // `close_after` 4 announce 10 and deliver 4, which the client sees as a truncated
        // download.
        if (response.send_length) {
            const QByteArray length = response.content_length.isEmpty()
                                          ? QByteArray::number(response.body.size())
                                          : response.content_length;
            head += "Content-Length: " + length + "\r\n";
        }
        for (const auto& [name, value] : std::as_const(response.headers))
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        socket->write(head);
        // When both limits are set, `stall_after` wins. Zero is a valid limit that sends the head
        // alone.
        const bool stall = response.stall_after >= 0;
        QByteArray body = response.body;
        if (stall)
            body = body.left(response.stall_after);
        else if (response.close_after >= 0)
            body = body.left(response.close_after);
        if (response.piece_bytes > 0 && response.piece_interval_ms > 0) {
            send_paced(socket, body, response.piece_bytes, response.piece_interval_ms, stall);
            return;
        }
        socket->write(body);
        // disconnectFromHost() closes after the buffered bytes have been written, so the answer is
        // not cut short.
        if (!stall)
            socket->disconnectFromHost();
        // A stalled answer is held open until the client gives up or the server goes.
    }

    void send_paced(QTcpSocket* socket, const QByteArray& body, qint64 piece_bytes, int interval_ms,
                    bool stall) {
        // The timer is a child of the socket, so pacing ends when the client disconnects and the
        // socket is deleted. The first piece leaves after one full interval.
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qint64>(0);
        QObject::connect(timer, &QTimer::timeout, socket,
                         [socket, timer, body, piece_bytes, stall, sent] {
                             // A body of 10 bytes in pieces of 4 goes out as 4, 4 and 2 on three
                             // ticks. An empty body writes nothing on the first tick and finishes
                             // there.
                             const QByteArray piece = body.mid(*sent, piece_bytes);
                             socket->write(piece);
                             *sent += piece.size();
                             if (*sent < body.size())
                                 return;
                             timer->stop();
                             if (!stall)
                                 socket->disconnectFromHost();
                         });
        timer->start(interval_ms);
    }

    std::shared_ptr<Script> m_script;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

LoopbackHttpServer::LoopbackHttpServer()
    : m_script(std::make_shared<Script>()), m_thread(std::make_unique<QThread>()) {
    // The worker gets no parent, because an object with a parent cannot be moved to another
    // thread.
    m_worker = new Worker(m_script);
    m_worker->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    // Blocks until listen() has run on the server thread, so `m_port` is set before the
    // constructor returns. The thread must already be running, or this call would never come back.
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    m_thread->quit();
    m_thread->wait();
}

QString LoopbackHttpServer::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString LoopbackHttpServer::url(const QString& path) const {
    return QStringLiteral("http://") + host() + path;
}

void LoopbackHttpServer::set_response(const QByteArray& path, const Response& response) {
    QMutexLocker lock(&m_script->mutex);
    m_script->responses.insert(path, response);
}

void LoopbackHttpServer::remove_response(const QByteArray& path) {
    QMutexLocker lock(&m_script->mutex);
    m_script->responses.remove(path);
}

int LoopbackHttpServer::request_count(const QByteArray& path) const {
    QMutexLocker lock(&m_script->mutex);
    // value() gives 0 for a path that was never requested and adds no entry.
    return path.isEmpty() ? m_script->total : m_script->requests.value(path);
}
