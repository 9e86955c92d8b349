#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <memory>

class QThread;

// A scripted HTTP/1.1 server on 127.0.0.1, on a thread of its own so that it keeps answering
// while the test's thread is blocked in a download. Each path gets a scripted answer; any other
// path gets 404. Every connection is closed after its answer.
//
//   LoopbackHttpServer server;
//   server.set_response("/v.json", {.body = R"({"version": "2.0"})"});
//   QUrl(server.url("/v.json"));
class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // A "Content-Length" of the body's size (unless `content_length` overrides the value).
        bool send_length = true;
        QByteArray content_length;
        // Send only this many bytes of the body, then close the connection (-1: the whole body).
        qint64 close_after = -1;
        // Send only this many bytes of the body, then hold the connection open without a word.
        qint64 stall_after = -1;
        // Send nothing at all, not even the status line, and hold the connection open.
        bool silent = false;
        // Send the body in pieces of this many bytes, one every `piece_interval_ms` (0: at once);
        // the limits above apply to what is sent in all.
        qint64 piece_bytes = 0;
        int piece_interval_ms = 0;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>", as an update host is written.
    QString host() const;
    QString url(const QString& path) const;

    void set_response(const QByteArray& path, const Response& response);
    void remove_response(const QByteArray& path);
    // Requests received for the path (for any path when empty).
    int request_count(const QByteArray& path = {}) const;

    struct Script {
        mutable QMutex mutex;
        QHash<QByteArray, Response> responses;
        QHash<QByteArray, int> requests;
        int total = 0;
    };
    class Worker;

private:
    std::shared_ptr<Script> m_script;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;
};
