#pragma once

#include "hostworkers_export.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <mutex>

class SerialService;

// Watches the compatible serial ports for the application's lifetime, on the thread it was moved
// to: it lists them at a steady interval and reports the list whenever it differs from the last
// one reported (the first report comes as soon as a port is attached). stop() may be called from
// any thread while run() works; run() then returns at once, without waiting for the next poll.
class HOSTWORKERS_EXPORT DeviceWatcherWorker : public QObject {
    Q_OBJECT
public:
    // Pause between two listings. Read by the watcher's thread at each pause; tests change it.
    static std::atomic<int> POLL_INTERVAL_MS;

    explicit DeviceWatcherWorker(SerialService* serial_service);
    ~DeviceWatcherWorker() override;

public Q_SLOTS:
    // Polls until stop(); emits finished when it returns.
    void run();
    // Thread-safe; also effective before run() starts.
    void stop();

Q_SIGNALS:
    void ports_changed(const QStringList& ports);
    void finished();

private:
    void poll_once(QStringList& last_reported);

    SerialService* m_serial_service;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop_requested = false;
};
