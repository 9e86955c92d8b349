#include "workers/serial_connection_worker.h"

#include "services/serial_service.h"
#include "utils/errors.h"
#include "utils/logging.h"

VELMORA_LOGGER(logger, "velmora.workers.serial_connection_worker")

SerialConnectionWorker::SerialConnectionWorker(SerialService* serial_service)
    : m_serial_service(serial_service) {}

SerialConnectionWorker::SerialConnectionWorker(SerialService* serial_service, const QString& port)
    : m_serial_service(serial_service), m_port(port) {}

SerialConnectionWorker::~SerialConnectionWorker() = default;

// Both runs catch std::exception only: a forced termination unwinds the thread with an exception
// of its own that must travel on.

void SerialConnectionWorker::run_connect() {
    try {
        if (!m_port || m_port->isEmpty())
            throw SerialConnectionError(QStringLiteral("No port given to connect to."));
        m_serial_service->connect(*m_port);
        // The service may have lost the port again already (a board unplugged during the pause
        // after opening); success is only ever reported with the port open.
        if (!m_serial_service->is_connected())
            throw SerialConnectionError(QStringLiteral("Port ") + *m_port +
                                        QStringLiteral(" closed right after opening."));
        Q_EMIT connection_success(*m_port);
    } catch (const SerialPortPermissionError& e) {
        logger().error(QStringLiteral("Error connecting: ") + e.message());
        Q_EMIT connection_error(e.message(), e.port_group());
    } catch (const std::exception& e) {
        const QString message = error_text(e);
        logger().error(QStringLiteral("Error connecting: ") + message);
        Q_EMIT connection_error(message);
    }
    Q_EMIT finished();
}

void SerialConnectionWorker::run_disconnect() {
    try {
        m_serial_service->disconnect();
        Q_EMIT disconnection_success();
    } catch (const std::exception& e) {
        const QString message = error_text(e);
        logger().error(QStringLiteral("Error disconnecting: ") + message);
        Q_EMIT connection_error(message);
    }
    Q_EMIT finished();
}
