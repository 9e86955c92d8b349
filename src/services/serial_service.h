#pragma once

#include "platform/serial_port_listing.h"
#include "portlink_export.h"
#include "utils/errors.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class SerialPort;

// Failure to connect to or communicate over the serial port.
class PORTLINK_EXPORT SerialConnectionError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
    ~SerialConnectionError() override;
};

// The port exists but this user may not open it. `port_group` names the group that owns its
// device file (empty when that could not be found out): membership of it gives the access.
class PORTLINK_EXPORT SerialPortPermissionError : public SerialConnectionError {
public:
    SerialPortPermissionError(const QString& message, QString port_group);
    ~SerialPortPermissionError() override;

    const QString& port_group() const noexcept { return m_port_group; }

private:
    QString m_port_group;
};

// No compatible board was found. Nothing in this service raises it; callers may.
class PORTLINK_EXPORT ArduinoNotFoundError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
    ~ArduinoNotFoundError() override;
};

struct SupportedDeviceId {
    QString vid_pid; // "VVVV:PPPP", upper-case hexadecimal
    bool is_rp2040;  // a Pro board; otherwise a Community board
};

// The boards the application talks to. When a port matches several rows the first one decides.
PORTLINK_EXPORT const QList<SupportedDeviceId>& SUPPORTED_DEVICE_IDS();

// Owner of the one serial link to the keypad: finds compatible ports, opens and closes one port,
// sends lines, and runs a listener thread that hands every received line to the thread the
// service lives in (the GUI thread) as data_received. Failures of an open link are never raised:
// they are reported once as connection_lost.
//
// Threads: connect()/disconnect() come from the connection worker, the other operations from the
// GUI thread, send_data() also from the on-board sync worker. Each line is written whole under the
// port's write lock, so lines from two threads never interleave; connection_lost is emitted only
// after that lock is released, so its receiver may disconnect or send at once.
class PORTLINK_EXPORT SerialService : public QObject {
    Q_OBJECT
public:
    static constexpr int DEFAULT_BAUD_RATE = 9600;
    static constexpr int READ_TIMEOUT_MS = 1000;
    static constexpr int LISTENER_STOP_TIMEOUT_MS = 2000;
    static constexpr int LISTENER_TURN_PAUSE_MS = 10;

    explicit SerialService(QObject* parent = nullptr);
    ~SerialService() override;

    // Device names of the attached compatible boards, in the system's listing order. Only the
    // data interface (".2") of a Pro board is listed.
    static QStringList find_compatible_ports();
    // The first listed port whose device name equals `port_name` exactly.
    static std::optional<SerialPortEntry> get_port_details(const QString& port_name);

    // Opens `port`, then waits PORT_OPEN_SETTLE_MS (the board resets when the port opens).
    void connect(const QString& port, int baud_rate = DEFAULT_BAUD_RATE);
    // Stops the listener and closes the port. Does nothing without an open port; safe to call
    // from several threads, and while another thread is reading or writing.
    void disconnect();
    bool is_connected() const;
    // Sends `data` plus "\n" in UTF-8 as one write. Raises SerialConnectionError without an open
    // port (also when the port is closed while the line is being written); a failed write is
    // reported through connection_lost, and so is one that the device does not take within the
    // port's write time-out (about 2 s for a line), so that a board that stops reading never
    // holds the GUI thread for longer.
    void send_data(const QString& data);
    void start_listening();
    void stop_listening();
    void pause_listening();
    void resume_listening();

    // The open port (its port_name() is the device name), or null. The object stays valid for
    // whoever holds it; once closed its operations raise.
    std::shared_ptr<SerialPort> serial_port() const;
    bool is_listening() const { return m_is_listening.load(); }
    bool is_paused() const { return m_is_paused.load(); }
    // Whether the most recently started listener thread is still running.
    bool is_listener_running() const;

Q_SIGNALS:
    void connection_lost(const QString& error_msg);
    void data_received(const QString& data);

private Q_SLOTS:
    void _emit_data_received(const QString& data);
    void _emit_connection_lost(const QString& error_msg);

private:
    struct ListenerThread;

    void _listen_loop(const std::shared_ptr<SerialPort>& port);

    mutable std::mutex m_port_mutex; // guards m_serial_port (the pointer, not the I/O)
    std::shared_ptr<SerialPort> m_serial_port;

    std::mutex m_lifecycle_mutex; // one connect or disconnect at a time

    mutable std::mutex m_listener_mutex; // guards m_listener_thread
    std::unique_ptr<ListenerThread> m_listener_thread;

    std::atomic<bool> m_is_listening{false};
    std::atomic<bool> m_is_paused{false};
};
