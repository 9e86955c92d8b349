#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;
class QLocalSocket;

// One running copy per configuration folder: two would write the same profile documents and
// fight over the port. The first start holds a lock file in the folder (a lock left by a copy
// that crashed is taken over) and listens on a local socket named after the folder, open to the
// same user only. A later start finds the lock held, asks the running copy to show its window
// and leaves.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,       // the lock is ours; a later start will be heard
        Unlocked,    // no lock could be made (the folder is unusable); the start goes on
        Shown,       // another copy holds the lock and was asked to show its window
        Unreachable, // another copy holds the lock but could not be reached
    };

    explicit SingleInstance(const QString& config_directory, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    QString lock_file() const { return m_lock.fileName(); }

    // Runs on the GUI thread for each request of a later start.
    std::function<void()> on_show_requested;

    // The one request a later start sends. Anything else, more than it, or less than it within
    // REQUEST_TIMEOUT_MS, is dropped unanswered; at most MAX_OPEN_REQUESTS are served at once.
    static const QByteArray SHOW_REQUEST;
    static constexpr int REQUEST_TIMEOUT_MS = 2000;
    static constexpr int MAX_OPEN_REQUESTS = 4;
    // How long a later start keeps trying to reach the running copy.
    static constexpr int CONTACT_TIMEOUT_MS = 3000;

private:
    bool ask_running_copy_to_show();
    void listen();
    void accept_requests();
    void serve(QLocalSocket* socket);

    QString m_server_name;
    QLockFile m_lock;
    QLocalServer* m_server = nullptr;
    int m_open_requests = 0;
};
