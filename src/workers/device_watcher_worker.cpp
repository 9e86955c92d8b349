#include "workers/device_watcher_worker.h"

#include "services/serial_service.h"
#include "utils/errors.h"
#include "utils/logging.h"

#include <algorithm>
#include <chrono>

VELMORA_LOGGER(logger, "velmora.workers.device_watcher_worker")

std::atomic<int> DeviceWatcherWorker::POLL_INTERVAL_MS{1000};

DeviceWatcherWorker::DeviceWatcherWorker(SerialService* serial_service)
    : m_serial_service(serial_service) {}

DeviceWatcherWorker::~DeviceWatcherWorker() = default;

void DeviceWatcherWorker::run() {
    // Only std::exception is caught here: a forced termination unwinds this thread with an
    // exception of its own that must travel on.
    try {
        logger().debug(QStringLiteral("Device watcher started."));
        QStringList last_reported;
        std::unique_lock lock(m_mutex);
        while (!m_stop_requested) {
            lock.unlock();
            poll_once(last_reported);
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(std::max(POLL_INTERVAL_MS.load(), 0)),
                            [this] { return m_stop_requested; });
        }
        lock.unlock();
        logger().debug(QStringLiteral("Device watcher stopped."));
    } catch (const std::exception& e) {
        logger().error(QStringLiteral("Device watcher failed: ") + error_text(e));
    }
    Q_EMIT finished();
}

void DeviceWatcherWorker::poll_once(QStringList& last_reported) {
    QStringList ports;
    try {
        ports = m_serial_service ? m_serial_service->find_compatible_ports()
                                 : SerialService::find_compatible_ports();
    } catch (const std::exception& e) {
        // A listing that fails now may work at the next poll; the last report stays valid.
        logger().error(QStringLiteral("Error watching ports: ") + error_text(e));
        return;
    }
    if (ports == last_reported)
        return;
    last_reported = ports;
    Q_EMIT ports_changed(ports);
}

void DeviceWatcherWorker::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop_requested = true;
    }
    m_wake.notify_all();
}
