#pragma once

#include "greeting_export.h"
#include "utils/constants.h"

#include <QObject>
#include <QString>
#include <optional>

class QTimer;
class SerialService;
class SessionService;

// Tells a Pro device from a Community device right after a port has been opened, and keeps a Pro
// device's heartbeat going. The cascade: "HEARTBEAT" awaiting "ACK_HEARTBEAT", then, on time-out,
// "PING_VELMORA" awaiting a line that begins with "VELMORA_V1_OK"; one single-shot timer serves
// both probes. It never reads the port: the core offers it every received line first
// (handle_data). GUI thread only.
class GREETING_EXPORT HandshakeManager : public QObject {
    Q_OBJECT
public:
    HandshakeManager(SerialService* serial_service, SessionService* session_service);
    ~HandshakeManager() override;

    // Starts the cascade on `port`, in any state. A probe that cannot be sent ends the
    // handshake as failed (handshake_failed) instead of leaving it without a timer.
    void start_handshake(const QString& port);
    // True when `data` answered the outstanding probe and has been consumed.
    bool handle_data(const QString& data);
    // Ends any cascade and the heartbeat, forgets the port; emits and logs nothing.
    void stop();

    HandshakeState state() const { return _state; }
    // The port of the running or last handshake; none after stop().
    std::optional<QString> current_port() const { return _current_port; }
    bool is_handshake_timer_active() const;
    bool is_heartbeat_active() const;

Q_SIGNALS:
    void pro_detected(const QString& port);
    void community_detected(const QString& port);
    void handshake_failed(const QString& port);

private Q_SLOTS:
    void _on_timeout();
    void _send_heartbeat();

private:
    void _on_pro_handshake_success();
    void _on_community_handshake_success();
    // Sends a probe; false (after logging and failing the handshake) when the send raised.
    bool _send_probe(const QString& probe);
    void _fail_handshake();

    SerialService* serial_service;
    SessionService* session_service;
    HandshakeState _state = HandshakeState::NONE;
    std::optional<QString> _current_port;
    QTimer* _handshake_timer = nullptr;
    QTimer* _heartbeat_timer = nullptr;
    // Counts start_handshake() and stop() calls, so that a probe whose send let a receiver stop
    // or restart the cascade (a write failure is signalled synchronously) starts no timer.
    quint64 _run = 0;
};
