#include "services/handshake_manager.h"

#include "services/serial_service.h"
#include "services/session_service.h"
#include "utils/errors.h"
#include "utils/logging.h"

#include <QTimer>

VELMORA_LOGGER(log, "velmora.services.handshake_manager")

namespace {

const QString kHeartbeat = QStringLiteral("HEARTBEAT");
const QString kHeartbeatAck = QStringLiteral("ACK_HEARTBEAT");
const QString kPing = QStringLiteral("PING_VELMORA");
const QString kPingAnswer = QStringLiteral("VELMORA_V1_OK");

} // namespace

HandshakeManager::HandshakeManager(SerialService* serial_service, SessionService* session_service)
    : QObject(nullptr), serial_service(serial_service), session_service(session_service) {
    _state = HandshakeState::NONE;
    _current_port.reset();

    _handshake_timer = new QTimer(this);
    _handshake_timer->setSingleShot(true);
    _handshake_timer->setInterval(HANDSHAKE_TIMEOUT_MS);
    QObject::connect(_handshake_timer, &QTimer::timeout, this, &HandshakeManager::_on_timeout);

    _heartbeat_timer = new QTimer(this);
    _heartbeat_timer->setInterval(HEARTBEAT_INTERVAL_MS);
    QObject::connect(_heartbeat_timer, &QTimer::timeout, this, &HandshakeManager::_send_heartbeat);
}

HandshakeManager::~HandshakeManager() = default;

bool HandshakeManager::is_handshake_timer_active() const {
    return _handshake_timer->isActive();
}

bool HandshakeManager::is_heartbeat_active() const {
    return _heartbeat_timer->isActive();
}

void HandshakeManager::start_handshake(const QString& port) {
    log().info(QStringLiteral("Iniciando handshake en cascada en puerto ") + port);
    const quint64 run = ++_run;
    _current_port = port;
    _state = HandshakeState::PRO;
    if (!_send_probe(kHeartbeat))
        return;
    if (_run == run && _state == HandshakeState::PRO)
        _handshake_timer->start();
}

bool HandshakeManager::handle_data(const QString& data) {
    if (_state == HandshakeState::PRO && data == kHeartbeatAck) {
        _on_pro_handshake_success();
        return true;
    }
    if (_state == HandshakeState::COMMUNITY && data.startsWith(kPingAnswer)) {
        _on_community_handshake_success();
        return true;
    }
    return false;
}

void HandshakeManager::stop() {
    ++_run;
    if (_handshake_timer->isActive())
        _handshake_timer->stop();
    if (_heartbeat_timer->isActive())
        _heartbeat_timer->stop();
    _state = HandshakeState::NONE;
    _current_port.reset();
}

bool HandshakeManager::_send_probe(const QString& probe) {
    QString failure;
    try {
        serial_service->send_data(probe);
        return true;
    } catch (const std::exception& error) {
        failure = error_text(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    log().error(QStringLiteral("Error enviando sonda de handshake (") + probe +
                QStringLiteral("): ") + failure);
    _fail_handshake();
    return false;
}

void HandshakeManager::_fail_handshake() {
    if (_handshake_timer->isActive())
        _handshake_timer->stop();
    _state = HandshakeState::NONE;
    Q_EMIT handshake_failed(_current_port.value_or(QString()));
}

void HandshakeManager::_on_timeout() {
    try {
        if (_state == HandshakeState::PRO) {
            log().warning(
                QStringLiteral("Handshake Pro (HEARTBEAT) falló. Intentando Community (PING)..."));
            const quint64 run = _run;
            _state = HandshakeState::COMMUNITY;
            if (!_send_probe(kPing))
                return;
            if (_run == run && _state == HandshakeState::COMMUNITY)
                _handshake_timer->start();
        } else if (_state == HandshakeState::COMMUNITY) {
            log().error(QStringLiteral("Handshake Community (PING) falló. Fracaso total."));
            _state = HandshakeState::NONE;
            Q_EMIT handshake_failed(_current_port.value_or(QString()));
        }
    } catch (const std::exception& error) {
        log().error(QStringLiteral("Error in handshake time-out: ") + error_text(error));
    } catch (...) {
        log().error(QStringLiteral("Error in handshake time-out: unknown error"));
    }
}

void HandshakeManager::_on_pro_handshake_success() {
    log().info(QStringLiteral("Handshake Pro (HEARTBEAT) exitoso. Edición Pro activada."));
    _handshake_timer->stop();
    _state = HandshakeState::DONE;
    session_service->set_edition(Edition::PRO);
    Q_EMIT pro_detected(_current_port.value_or(QString()));
    _heartbeat_timer->start();
}

void HandshakeManager::_on_community_handshake_success() {
    log().info(QStringLiteral("Handshake Community (PING) exitoso. Edición Community activada."));
    _handshake_timer->stop();
    _state = HandshakeState::DONE;
    session_service->set_edition(Edition::COMMUNITY);
    Q_EMIT community_detected(_current_port.value_or(QString()));
}

void HandshakeManager::_send_heartbeat() {
    try {
        if (serial_service->is_connected() && session_service->is_pro()) {
            try {
                serial_service->send_data(kHeartbeat);
            } catch (const std::exception& error) {
                log().error(QStringLiteral("Error enviando heartbeat: ") + error_text(error));
                _heartbeat_timer->stop();
            }
        } else if (_heartbeat_timer->isActive()) {
            _heartbeat_timer->stop();
        }
    } catch (const std::exception& error) {
        log().error(QStringLiteral("Error in heartbeat: ") + error_text(error));
    } catch (...) {
        log().error(QStringLiteral("Error in heartbeat: unknown error"));
    }
}
