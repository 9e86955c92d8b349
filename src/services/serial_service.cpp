#include "services/serial_service.h"

#include "platform/serial_port.h"
#include "platform/serial_port_error.h"
#include "platform/serial_port_factory.h"
#include "utils/constants.h"
#include "utils/errors.h"
#include "utils/logging.h"

#include <QStringDecoder>
#include <chrono>
#include <condition_variable>
#include <thread>

VELMORA_LOGGER(log, "velmora.services.serial_service")

SerialConnectionError::~SerialConnectionError() = default;
ArduinoNotFoundError::~ArduinoNotFoundError() = default;

SerialPortPermissionError::SerialPortPermissionError(const QString& message, QString port_group)
    : SerialConnectionError(message), m_port_group(std::move(port_group)) {}

SerialPortPermissionError::~SerialPortPermissionError() = default;

const QList<SupportedDeviceId>& SUPPORTED_DEVICE_IDS() {
    static const QList<SupportedDeviceId> table = {
        {QStringLiteral("1A86:7523"), false}, {QStringLiteral("0403:6001"), false},
        {QStringLiteral("2341:0043"), false}, {QStringLiteral("2341:0001"), false},
        {QStringLiteral("2341:0010"), false}, {QStringLiteral("2341:0042"), false},
        {QStringLiteral("2E8A:0005"), true},  {QStringLiteral("239A:80F4"), true},
        {QStringLiteral("239A:80F3"), true},  {QStringLiteral("239A:80FD"), true},
        {QStringLiteral("1B4F:0027"), true},
    };
    return table;
}

// One listener run. `finished` is set as the thread's last act, so a waiter can give up after a
// time-out while the thread object stays joinable for later.
struct SerialService::ListenerThread {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;

    bool is_running() {
        std::lock_guard lock(mutex);
        return !finished;
    }
    bool wait_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return done.wait_for(lock, timeout, [this] { return finished; });
    }
};

namespace {

const QString kNoConnectionToSend = QStringLiteral("No se puede enviar datos, no hay conexión.");

} // namespace

SerialService::SerialService(QObject* parent) : QObject(parent) {}

SerialService::~SerialService() {
    // Leaves no thread behind: closing the port wakes a listener blocked in a read at once.
    m_is_listening.store(false);
    std::shared_ptr<SerialPort> port;
    {
        std::lock_guard lock(m_port_mutex);
        port = m_serial_port;
    }
    if (port) {
        try {
            port->close();
        } catch (const std::exception& error) {
            log().error(QStringLiteral("Error closing serial port: ") + error_text(error));
        }
    }
    std::lock_guard lock(m_listener_mutex);
    if (m_listener_thread && m_listener_thread->thread.joinable())
        m_listener_thread->thread.join();
}

QStringList SerialService::find_compatible_ports() {
    const QList<SerialPortEntry> ports = list_serial_ports();
    log().info(QStringLiteral(
        "--- Iniciando búsqueda de puertos compatibles (Filtro PRO .2 activado) ---"));
    QStringList compatible;
    for (const SerialPortEntry& port : ports) {
        const QString upper = port.hwid.toUpper();
        for (const SupportedDeviceId& row : SUPPORTED_DEVICE_IDS()) {
            if (!upper.contains(row.vid_pid))
                continue;
            if (!row.is_rp2040) {
                compatible.append(port.device);
                log().info(QStringLiteral("Puerto Community (Arduino) encontrado: ") + port.device);
            } else if (port.hwid.contains(QLatin1String(".2"))) {
                compatible.append(port.device);
                log().info(QStringLiteral("Puerto Pro (Datos, Interfaz 2) encontrado: ") +
                           port.device);
            } else {
                log().info(QStringLiteral("Puerto Pro (Consola, Interfaz 0) ignorado: ") +
                           port.device);
            }
            break;
        }
    }
    log().info(QStringLiteral("--- Búsqueda de puertos terminada ---"));
    return compatible;
}

std::optional<SerialPortEntry> SerialService::get_port_details(const QString& port_name) {
    const QList<SerialPortEntry> ports = list_serial_ports();
    for (const SerialPortEntry& port : ports) {
        if (port.device == port_name)
            return port;
    }
    return std::nullopt;
}

std::shared_ptr<SerialPort> SerialService::serial_port() const {
    std::lock_guard lock(m_port_mutex);
    return m_serial_port;
}

bool SerialService::is_connected() const {
    const std::shared_ptr<SerialPort> port = serial_port();
    return port && port->is_open();
}

bool SerialService::is_listener_running() const {
    std::lock_guard lock(m_listener_mutex);
    return m_listener_thread && m_listener_thread->is_running();
}

void SerialService::connect(const QString& port, int baud_rate) {
    {
        std::lock_guard lifecycle(m_lifecycle_mutex);
        if (is_connected())
            throw SerialConnectionError(QStringLiteral("Ya existe una conexión activa."));
        std::shared_ptr<SerialPort> opened;
        try {
            opened = open_serial_port(port, baud_rate, READ_TIMEOUT_MS);
        } catch (const SerialPortAccessError& error) {
            throw SerialPortPermissionError(QStringLiteral("No se pudo conectar al puerto ") +
                                                port + QStringLiteral(": ") + error.message(),
                                            error.owning_group());
        } catch (const SerialPortError& error) {
            throw SerialConnectionError(QStringLiteral("No se pudo conectar al puerto ") + port +
                                        QStringLiteral(": ") + error.message());
        }
        std::lock_guard lock(m_port_mutex);
        m_serial_port = std::move(opened);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(PORT_OPEN_SETTLE_MS));
    log().info(QStringLiteral("Successfully connected to port ") + port);
}

void SerialService::disconnect() {
    std::lock_guard lifecycle(m_lifecycle_mutex);
    const std::shared_ptr<SerialPort> port = serial_port();
    if (!port || !port->is_open())
        return;
    stop_listening();
    port->close();
    {
        std::lock_guard lock(m_port_mutex);
        if (m_serial_port == port)
            m_serial_port.reset();
    }
    log().info(QStringLiteral("Disconnected from serial port."));
}

void SerialService::send_data(const QString& data) {
    const std::shared_ptr<SerialPort> port = serial_port();
    if (!port || !port->is_open())
        throw SerialConnectionError(kNoConnectionToSend);

    QString failure;
    try {
        port->write((data + QLatin1Char('\n')).toUtf8());
    } catch (const SerialPortClosedError&) {
        // Closed by a disconnect while this line waited: to the caller it is a send after the
        // disconnect, not a lost link.
        throw SerialConnectionError(kNoConnectionToSend);
    } catch (const SerialPortError& error) {
        failure = error.message().isEmpty() ? QStringLiteral("unknown error") : error.message();
    }
    if (failure.isEmpty()) {
        log().debug(QStringLiteral("SERIAL TX -> ") + data.trimmed());
        return;
    }
    // The port's write lock is released by now: the receiver may close the port or send again.
    log().error(QStringLiteral("Error escribiendo en serial: ") + failure);
    Q_EMIT connection_lost(QStringLiteral("Error escribiendo en puerto: ") + failure);
}

void SerialService::start_listening() {
    const std::shared_ptr<SerialPort> port = serial_port();
    if (!port || !port->is_open())
        throw SerialConnectionError(
            QStringLiteral("No se puede empezar a escuchar, no hay conexión."));

    std::unique_ptr<ListenerThread> previous;
    {
        std::lock_guard lock(m_listener_mutex);
        if (m_listener_thread && m_listener_thread->is_running())
            return;
        m_is_listening.store(true);
        auto next = std::make_unique<ListenerThread>();
        ListenerThread* run = next.get();
        next->thread = std::thread([this, port, run] {
            try {
                _listen_loop(port);
            } catch (...) {
                log().critical(QStringLiteral("Listener thread ended by an unexpected error"));
            }
            std::lock_guard done_lock(run->mutex);
            run->finished = true;
            run->done.notify_all();
        });
        previous = std::exchange(m_listener_thread, std::move(next));
    }
    // The previous run has finished (or it would still be the current one); reap its thread.
    if (previous && previous->thread.joinable())
        previous->thread.join();
    log().info(QStringLiteral("Serial listener thread started."));
}

void SerialService::stop_listening() {
    m_is_listening.store(false);
    // Wake a read in progress so that the listener sees the request now, not after its time-out.
    if (const std::shared_ptr<SerialPort> port = serial_port())
        port->interrupt_read();
    {
        std::lock_guard lock(m_listener_mutex);
        if (m_listener_thread && m_listener_thread->is_running() &&
            m_listener_thread->thread.get_id() != std::this_thread::get_id()) {
            if (!m_listener_thread->wait_for(std::chrono::milliseconds(LISTENER_STOP_TIMEOUT_MS)))
                log().warning(QStringLiteral(
                    "Listener thread did not terminate within timeout. Proceeding anyway."));
        }
    }
    log().info(QStringLiteral("Serial listener thread stopped."));
}

void SerialService::pause_listening() {
    m_is_paused.store(true);
    log().info(QStringLiteral("Serial listener paused."));
}

void SerialService::resume_listening() {
    m_is_paused.store(false);
    log().info(QStringLiteral("Serial listener resumed."));
}

void SerialService::_listen_loop(const std::shared_ptr<SerialPort>& port) {
    // The run keeps its own reference to the port it was started on: the object outlives a
    // disconnect, whose close() waits for this thread to leave the port before releasing it.
    // A run also ends once the service holds another port, so an old run never reads a new link.
    while (m_is_listening.load() && is_connected() && serial_port() == port) {
        QString reason;
        try {
            const QByteArray raw = port->read_line();
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless |
                                       QStringDecoder::Flag::ConvertInitialBom);
            const QString text = decoder.decode(raw);
            if (decoder.hasError()) {
                reason = QStringLiteral("Device disconnected (decode error).");
                log().error(reason);
            } else {
                const QString line = text.trimmed();
                if (!line.isEmpty() && !m_is_paused.load()) {
                    log().debug(QStringLiteral("SERIAL RX <- ") + line);
                    QMetaObject::invokeMethod(this, "_emit_data_received", Qt::QueuedConnection,
                                              Q_ARG(QString, line));
                }
            }
        } catch (const SerialPortClosedError&) {
            // Closed by disconnect() (or the service going away) after asking this run to stop.
            break;
        } catch (const SerialPortError&) {
            reason = QStringLiteral("Device disconnected or serial error.");
            log().error(QStringLiteral("Error in listener thread: ") + reason);
        } catch (const std::exception& error) {
            reason = error_text(error);
            log().critical(QStringLiteral("Unexpected error in listener thread: ") + reason);
            if (reason.isEmpty())
                reason = QStringLiteral("Unexpected error in listener thread.");
        }
        if (!reason.isEmpty()) {
            m_is_listening.store(false);
            QMetaObject::invokeMethod(this, "_emit_connection_lost", Qt::QueuedConnection,
                                      Q_ARG(QString, reason));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(LISTENER_TURN_PAUSE_MS));
    }
}

void SerialService::_emit_data_received(const QString& data) {
    try {
        Q_EMIT data_received(data);
    } catch (const std::exception& error) {
        log().error(QStringLiteral("Error handling received line: ") + error_text(error));
    } catch (...) {
        log().error(QStringLiteral("Error handling received line: unknown error"));
    }
}

void SerialService::_emit_connection_lost(const QString& error_msg) {
    try {
        Q_EMIT connection_lost(error_msg);
    } catch (const std::exception& error) {
        log().error(QStringLiteral("Error handling lost connection: ") + error_text(error));
    } catch (...) {
        log().error(QStringLiteral("Error handling lost connection: unknown error"));
    }
}
