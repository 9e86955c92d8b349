#include "single_instance.h"

#include "utils/logging.h"
#include "utils/slot_guard.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <memory>

VELMORA_LOGGER(logger, "velmora.single_instance")

const QByteArray SingleInstance::SHOW_REQUEST = QByteArrayLiteral("VELMORA_SHOW_WINDOW\n");

namespace {

QString lock_path(const QString& config_directory) {
    return QDir(config_directory).filePath(QStringLiteral(".velmora.lock"));
}

// Named after the folder as the system resolves it, so that two spellings of one folder meet;
// hashed, since a local socket's path is short.
QString server_name(const QString& config_directory) {
    QString folder = QFileInfo(config_directory).canonicalFilePath();
    if (folder.isEmpty())
        folder = QFileInfo(config_directory).absoluteFilePath();
    const QByteArray digest =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("velmora-") + QString::fromLatin1(digest);
}

} // namespace

SingleInstance::SingleInstance(const QString& config_directory, QObject* parent)
    : QObject(parent), m_lock(lock_path(config_directory)) {
    QDir().mkpath(config_directory);
    m_server_name = server_name(config_directory);
    // Only a holder that is gone makes the lock stale, however long the running copy has held it.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim() {
    if (m_lock.tryLock(0)) {
        listen();
        return Claim::First;
    }
    if (m_lock.error() != QLockFile::LockFailedError)
        return Claim::Unlocked;
    if (ask_running_copy_to_show())
        return Claim::Shown;
    // Nobody answers. A lock file that names no process is what a crash while it was being
    // written leaves behind; one that names a live copy stays.
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock.getLockInfo(&pid, &host, &application) && m_lock.removeStaleLockFile() &&
        m_lock.tryLock(0)) {
        listen();
        return Claim::First;
    }
    return Claim::Unreachable;
}

bool SingleInstance::ask_running_copy_to_show() {
    // The running copy may have taken the lock a moment ago and not be listening yet.
    const QDeadlineTimer deadline(CONTACT_TIMEOUT_MS);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(m_server_name);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(SHOW_REQUEST);
            const bool sent = socket.waitForBytesWritten(int(deadline.remainingTime()));
            socket.disconnectFromServer();
            return sent;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
}

void SingleInstance::listen() {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(MAX_OPEN_REQUESTS);
    // The lock is ours, so a socket of this name was left by a copy that crashed.
    QLocalServer::removeServer(m_server_name);
    if (!m_server->listen(m_server_name)) {
        logger().warning(QStringLiteral("A second start cannot reach this one: ") +
                         m_server->errorString());
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this,
            [this] { guard_slot(logger(), "accept_requests", [&] { accept_requests(); }); });
}

void SingleInstance::accept_requests() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_open_requests >= MAX_OPEN_REQUESTS) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    ++m_open_requests;
    connect(socket, &QObject::destroyed, this, [this] { --m_open_requests; });
    const auto drop = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    socket->setReadBufferSize(SHOW_REQUEST.size() + 1);
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, drop);
    timer->start(REQUEST_TIMEOUT_MS);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto received = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, received, drop] {
        guard_slot(logger(), "show request", [&] {
            received->append(socket->read(SHOW_REQUEST.size() + 1 - received->size()));
            if (!SHOW_REQUEST.startsWith(*received)) {
                drop();
                return;
            }
            if (received->size() < SHOW_REQUEST.size())
                return;
            drop();
            if (on_show_requested)
                on_show_requested();
        });
    });
}
