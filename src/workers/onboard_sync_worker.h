#pragma once

#include "hostworkers_export.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <memory>
#include <mutex>

class SerialService;

// Sends the Pro device's macro command lines one by one, paced so that the device keeps up
// (it stores each macro before it reads the next line). Reports progress_updated (0-100), then
// exactly one of sync_finished or sync_error, then finished, after every run: a stop or a lost
// link ends the run as a failure, since the device then holds only part of the table.
class HOSTWORKERS_EXPORT OnboardSyncWorker : public QObject {
    Q_OBJECT
public:
    // A stop request that any thread may make and the run waits on. Shared, so that whoever
    // asks to stop (the progress dialog's Cancel) never calls into a worker being deleted.
    class HOSTWORKERS_EXPORT StopFlag {
    public:
        void request();
        bool is_requested() const;
        // Waits up to ms milliseconds; true as soon as a stop has been requested.
        bool wait_for(int ms);

    private:
        mutable std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_requested = false;
    };

    OnboardSyncWorker(SerialService* serial_service, QStringList commands);
    ~OnboardSyncWorker() override;

    std::shared_ptr<StopFlag> stop_flag() const { return m_stop; }
    const QStringList& commands() const { return m_commands; }

    // Pause after each line. Tests shorten it.
    static int LINE_INTERVAL_MS;

public Q_SLOTS:
    void run();
    // Safe from any thread while run() is busy; run() returns within one line's write.
    void stop();

Q_SIGNALS:
    void progress_updated(int percent);
    void sync_finished();
    void sync_error(const QString& error_msg);
    void finished();

private:
    SerialService* m_serial_service;
    QStringList m_commands;
    std::shared_ptr<StopFlag> m_stop;
};
