// HandshakeManager against a real SerialService and the scripted device: Pro, Community and
// silent boards, answers that come too late or differ in case, stopping mid-cascade, probes that
// cannot be sent, and the Pro heartbeat.

#include "services/handshake_manager.h"
#include "services/serial_service.h"
#include "services/session_service.h"
#include "support/log_capture.h"
#include "support/scripted_device.h"
#include "utils/constants.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

const QString kCategory = QStringLiteral("velmora.services.handshake_manager");
constexpr int kHandshakeTimeoutMs = 500;
constexpr int kHeartbeatIntervalMs = 200;

} // namespace

Q_DECLARE_METATYPE(HandshakeState)

class TestHandshakeManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        PORT_OPEN_SETTLE_MS = 0;
        HANDSHAKE_TIMEOUT_MS = kHandshakeTimeoutMs;
        HEARTBEAT_INTERVAL_MS = kHeartbeatIntervalMs;
    }
    void cleanup() {
        m_manager.reset();
        m_service.reset();
        m_device.reset();
        m_session.reset();
        m_logs.reset();
        m_unconsumed.clear();
        HANDSHAKE_TIMEOUT_MS = kHandshakeTimeoutMs;
    }

    void pro_device_is_detected();
    void community_device_is_detected();
    void silent_device_fails();
    void lines_offered_in_each_state();
    void lines_offered_in_each_state_data();
    void community_probe_ignores_late_and_wrong_case_answers();
    void stop_mid_cascade_leaves_no_signal();
    void stop_mid_cascade_leaves_no_signal_data();
    void unsendable_probe_ends_as_failed();
    void unsendable_probe_ends_as_failed_data();
    void write_failure_receiver_may_stop_the_cascade();
    void restart_after_success_probes_pro_again();
    void heartbeat_stops_when_the_link_goes();
    void heartbeat_stops_when_the_session_is_not_pro();

private:
    // Device, service (connected and listening), session and manager, wired like the core:
    // every received line goes to the manager first; lines it does not consume are kept.
    void set_up(ScriptedDevice::Mode mode) {
        m_logs = std::make_unique<LogCapture>();
        m_device = std::make_unique<ScriptedDevice>(mode);
        m_service = std::make_unique<SerialService>();
        m_session = std::make_unique<SessionService>();
        m_manager = std::make_unique<HandshakeManager>(m_service.get(), m_session.get());
        QObject::connect(m_service.get(), &SerialService::data_received, this,
                         [this](const QString& line) {
                             if (!m_manager->handle_data(line))
                                 m_unconsumed.append(line);
                         });
        m_service->connect(m_device->slave_path());
        m_service->start_listening();
    }
    QString port() const { return m_device->slave_path(); }

    std::unique_ptr<LogCapture> m_logs;
    std::unique_ptr<ScriptedDevice> m_device;
    std::unique_ptr<SerialService> m_service;
    std::unique_ptr<SessionService> m_session;
    std::unique_ptr<HandshakeManager> m_manager;
    QStringList m_unconsumed;
};

void TestHandshakeManager::pro_device_is_detected() {
    set_up(ScriptedDevice::Mode::Pro);
    QSignalSpy pro(m_manager.get(), &HandshakeManager::pro_detected);
    QSignalSpy failed(m_manager.get(), &HandshakeManager::handshake_failed);

    // Whoever reacts to the outcome already sees a finished handshake; the heartbeat starts last.
    QList<HandshakeState> state_seen_by_session;
    QObject::connect(m_session.get(), &SessionService::edition_changed, this,
                     [&] { state_seen_by_session.append(m_manager->state()); });
    bool heartbeat_running_at_signal = true;
    QObject::connect(m_manager.get(), &HandshakeManager::pro_detected, this, [&] {
        QCOMPARE(m_manager->state(), HandshakeState::DONE);
        QVERIFY(m_session->is_pro());
        heartbeat_running_at_signal = m_manager->is_heartbeat_active();
    });

    m_manager->start_handshake(port());
    QCOMPARE(m_manager->state(), HandshakeState::PRO);
    QCOMPARE(m_manager->current_port(), std::optional<QString>(port()));
    QTRY_COMPARE(pro.size(), 1);
    QCOMPARE(pro.at(0).at(0).toString(), port());
    QCOMPARE(m_manager->state(), HandshakeState::DONE);
    QCOMPARE(state_seen_by_session, QList<HandshakeState>{HandshakeState::DONE});
    QVERIFY(!heartbeat_running_at_signal);
    QVERIFY(m_manager->is_heartbeat_active());
    QVERIFY(!m_manager->is_handshake_timer_active());
    QVERIFY(m_unconsumed.isEmpty());

    // The first heartbeat follows one interval after the answer, then one per interval; their
    // answers are left to the core.
    QCOMPARE(m_device->count_received(QStringLiteral("HEARTBEAT")), 1);
    QTRY_VERIFY(m_device->count_received(QStringLiteral("HEARTBEAT")) >= 3);
    QTRY_VERIFY(m_unconsumed.count(QStringLiteral("ACK_HEARTBEAT")) >= 1);

    // No Community probe, and a handshake time-out in DONE changes nothing.
    QTest::qWait(2 * kHandshakeTimeoutMs);
    QVERIFY(!m_device->has_received(QStringLiteral("PING_VELMORA")));
    QCOMPARE(pro.size(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(
        m_logs->messages(kCategory, QtInfoMsg),
        QStringList({QStringLiteral("Iniciando handshake en cascada en puerto ") + port(),
                     QStringLiteral("Handshake Pro (HEARTBEAT) exitoso. Edición Pro activada.")}));
}

void TestHandshakeManager::community_device_is_detected() {
    set_up(ScriptedDevice::Mode::Community);
    m_device->set_community_version(QStringLiteral("v2.3.1"));
    m_session->set_edition(Edition::PRO);
    QSignalSpy community(m_manager.get(), &HandshakeManager::community_detected);
    QSignalSpy pro(m_manager.get(), &HandshakeManager::pro_detected);

    m_manager->start_handshake(port());
    QTRY_COMPARE(community.size(), 1);
    QCOMPARE(community.at(0).at(0).toString(), port());
    QCOMPARE(m_manager->state(), HandshakeState::DONE);
    QCOMPARE(m_session->get_current_edition(), Edition::COMMUNITY);
    QVERIFY(!m_manager->is_heartbeat_active());
    QVERIFY(!m_manager->is_handshake_timer_active());
    QCOMPARE(m_device->received_lines(),
             QStringList({QStringLiteral("HEARTBEAT"), QStringLiteral("PING_VELMORA")}));
    QCOMPARE(pro.size(), 0);
    QVERIFY(m_unconsumed.isEmpty());
    QCOMPARE(m_logs->messages(kCategory, QtWarningMsg),
             QStringList{QStringLiteral(
                 "Handshake Pro (HEARTBEAT) falló. Intentando Community (PING)...")});
    QVERIFY(m_logs->messages(kCategory, QtInfoMsg)
                .contains(QStringLiteral(
                    "Handshake Community (PING) exitoso. Edición Community activada.")));
}

void TestHandshakeManager::silent_device_fails() {
    set_up(ScriptedDevice::Mode::Silent);
    QSignalSpy failed(m_manager.get(), &HandshakeManager::handshake_failed);
    QSignalSpy pro(m_manager.get(), &HandshakeManager::pro_detected);
    QSignalSpy community(m_manager.get(), &HandshakeManager::community_detected);

    m_manager->start_handshake(port());
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), port());
    QCOMPARE(m_manager->state(), HandshakeState::NONE);
    QCOMPARE(m_manager->current_port(), std::optional<QString>(port()));
    QVERIFY(!m_manager->is_handshake_timer_active());
    QCOMPARE(m_device->received_lines(),
             QStringList({QStringLiteral("HEARTBEAT"), QStringLiteral("PING_VELMORA")}));
    QCOMPARE(m_logs->messages(kCategory, QtCriticalMsg),
             QStringList{QStringLiteral("Handshake Community (PING) falló. Fracaso total.")});

    QTest::qWait(2 * kHandshakeTimeoutMs);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(pro.size() + community.size(), 0);

    m_manager->stop();
    QCOMPARE(m_manager->state(), HandshakeState::NONE);
    QVERIFY(!m_manager->current_port().has_value());
}

void TestHandshakeManager::lines_offered_in_each_state_data() {
    QTest::addColumn<HandshakeState>("state");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<HandshakeState>("after");

    using S = HandshakeState;
    QTest::newRow("idle, pro answer") << S::NONE << "ACK_HEARTBEAT" << false << S::NONE;
    QTest::newRow("idle, community answer") << S::NONE << "VELMORA_V1_OK" << false << S::NONE;
    QTest::newRow("pro, its answer") << S::PRO << "ACK_HEARTBEAT" << true << S::DONE;
    QTest::newRow("pro, other case") << S::PRO << "ack_heartbeat" << false << S::PRO;
    QTest::newRow("pro, answer with more after") << S::PRO << "ACK_HEARTBEAT2" << false << S::PRO;
    QTest::newRow("pro, community answer") << S::PRO << "VELMORA_V1_OK 1.0" << false << S::PRO;
    QTest::newRow("pro, button press") << S::PRO << "button_pressed:3" << false << S::PRO;
    QTest::newRow("done, pro answer") << S::DONE << "ACK_HEARTBEAT" << false << S::DONE;
    QTest::newRow("done, community answer") << S::DONE << "VELMORA_V1_OK" << false << S::DONE;
}

void TestHandshakeManager::lines_offered_in_each_state() {
    QFETCH(HandshakeState, state);
    QFETCH(QString, line);
    QFETCH(bool, consumed);
    QFETCH(HandshakeState, after);

    HANDSHAKE_TIMEOUT_MS = 60000; // no time-out interferes
    set_up(ScriptedDevice::Mode::Silent);
    if (state != HandshakeState::NONE)
        m_manager->start_handshake(port());
    if (state == HandshakeState::DONE)
        QVERIFY(m_manager->handle_data(QStringLiteral("ACK_HEARTBEAT")));
    QCOMPARE(m_manager->state(), state);

    QCOMPARE(m_manager->handle_data(line), consumed);
    QCOMPARE(m_manager->state(), after);
}

void TestHandshakeManager::community_probe_ignores_late_and_wrong_case_answers() {
    // The board answers the Community probe with the Pro answer that came too late, a
    // lower-case answer, and then the real one.
    set_up(ScriptedDevice::Mode::Silent);
    m_device->set_reply_function([](const QString& line) -> std::optional<QStringList> {
        if (line == QLatin1String("PING_VELMORA"))
            return QStringList{QStringLiteral("ACK_HEARTBEAT"), QStringLiteral("velmora_v1_ok"),
                               QStringLiteral("VELMORA_V1_OK fw=3")};
        return std::nullopt;
    });
    QSignalSpy community(m_manager.get(), &HandshakeManager::community_detected);
    QSignalSpy pro(m_manager.get(), &HandshakeManager::pro_detected);

    m_manager->start_handshake(port());
    QTRY_COMPARE(community.size(), 1);
    QCOMPARE(pro.size(), 0);
    QCOMPARE(m_unconsumed,
             QStringList({QStringLiteral("ACK_HEARTBEAT"), QStringLiteral("velmora_v1_ok")}));
    QCOMPARE(m_session->get_current_edition(), Edition::COMMUNITY);
}

void TestHandshakeManager::stop_mid_cascade_leaves_no_signal_data() {
    QTest::addColumn<QString>("outstanding");
    QTest::newRow("during the pro probe") << QStringLiteral("HEARTBEAT");
    QTest::newRow("during the community probe") << QStringLiteral("PING_VELMORA");
}

void TestHandshakeManager::stop_mid_cascade_leaves_no_signal() {
    QFETCH(QString, outstanding);
    set_up(ScriptedDevice::Mode::Silent);
    QSignalSpy failed(m_manager.get(), &HandshakeManager::handshake_failed);
    QSignalSpy pro(m_manager.get(), &HandshakeManager::pro_detected);
    QSignalSpy community(m_manager.get(), &HandshakeManager::community_detected);

    m_manager->start_handshake(port());
    QVERIFY(m_device->wait_for_line(outstanding));
    m_manager->stop();
    QCOMPARE(m_manager->state(), HandshakeState::NONE);
    QVERIFY(!m_manager->current_port().has_value());
    QVERIFY(!m_manager->is_handshake_timer_active());

    QTest::qWait(3 * kHandshakeTimeoutMs);
    QCOMPARE(failed.size() + pro.size() + community.size(), 0);
    const int probes = outstanding == QLatin1String("HEARTBEAT") ? 1 : 2;
    QCOMPARE(m_device->received_lines().size(), probes);

    m_manager->stop(); // harmless when idle
    QCOMPARE(m_manager->state(), HandshakeState::NONE);
}

void TestHandshakeManager::unsendable_probe_ends_as_failed_data() {
    QTest::addColumn<QString>("probe");
    QTest::newRow("pro probe") << QStringLiteral("HEARTBEAT");
    QTest::newRow("community probe") << QStringLiteral("PING_VELMORA");
}

void TestHandshakeManager::unsendable_probe_ends_as_failed() {
    QFETCH(QString, probe);
    set_up(ScriptedDevice::Mode::Silent);
    QSignalSpy failed(m_manager.get(), &HandshakeManager::handshake_failed);

    if (probe == QLatin1String("HEARTBEAT")) {
        // No port open: the very first send raises.
        m_service->disconnect();
        m_manager->start_handshake(port()); // does not raise
        QCOMPARE(failed.size(), 1);
    } else {
        // The port goes away while the Pro probe is outstanding: the Community probe raises.
        m_manager->start_handshake(port());
        QVERIFY(m_device->wait_for_line(QStringLiteral("HEARTBEAT")));
        m_service->disconnect();
        QTRY_COMPARE(failed.size(), 1);
    }
    QCOMPARE(failed.at(0).at(0).toString(), port());
    QCOMPARE(m_manager->state(), HandshakeState::NONE);
    QVERIFY(!m_manager->is_handshake_timer_active());
    QCOMPARE(m_logs->messages(kCategory, QtCriticalMsg),
             QStringList{QStringLiteral("Error enviando sonda de handshake (") + probe +
                         QStringLiteral("): No se puede enviar datos, no hay conexión.")});

    QTest::qWait(2 * kHandshakeTimeoutMs);
    QCOMPARE(failed.size(), 1);
}

void TestHandshakeManager::write_failure_receiver_may_stop_the_cascade() {
    // A write failure on an open port is signalled inside send_data; the connection controller
    // resets (stopping the manager) before start_handshake goes on. No timer may start then.
    set_up(ScriptedDevice::Mode::Silent);
    m_service->stop_listening();
    QObject::connect(m_service.get(), &SerialService::connection_lost, this, [this] {
        m_service->disconnect();
        m_manager->stop();
    });
    QSignalSpy failed(m_manager.get(), &HandshakeManager::handshake_failed);
    m_device->close_device();

    m_manager->start_handshake(port());
    QCOMPARE(m_manager->state(), HandshakeState::NONE);
    QVERIFY(!m_manager->is_handshake_timer_active());
    QTest::qWait(3 * kHandshakeTimeoutMs);
    QCOMPARE(failed.size(), 0);
}

void TestHandshakeManager::restart_after_success_probes_pro_again() {
    set_up(ScriptedDevice::Mode::Pro);
    QSignalSpy pro(m_manager.get(), &HandshakeManager::pro_detected);
    m_manager->start_handshake(port());
    QTRY_COMPARE(pro.size(), 1);

    m_device->set_mode(ScriptedDevice::Mode::Silent); // keep the second probe outstanding
    m_manager->stop();
    m_manager->handle_data(QStringLiteral("ACK_HEARTBEAT")); // idle: ignored
    m_device->set_mode(ScriptedDevice::Mode::Pro);
    m_device->clear_received();
    m_manager->start_handshake(port());
    QCOMPARE(m_manager->state(), HandshakeState::PRO);
    QTRY_COMPARE(pro.size(), 2);
    QCOMPARE(m_device->received_lines().value(0), QStringLiteral("HEARTBEAT"));
}

void TestHandshakeManager::heartbeat_stops_when_the_link_goes() {
    set_up(ScriptedDevice::Mode::Pro);
    // As the connection controller does on a lost link: close the port, then reset.
    QObject::connect(m_service.get(), &SerialService::connection_lost, this,
                     [this] { m_service->disconnect(); });
    QSignalSpy pro(m_manager.get(), &HandshakeManager::pro_detected);
    m_manager->start_handshake(port());
    QTRY_COMPARE(pro.size(), 1);
    QTRY_VERIFY(m_device->count_received(QStringLiteral("HEARTBEAT")) >= 2);

    m_device->close_device();
    QTRY_VERIFY(!m_service->is_connected());
    QTRY_VERIFY(!m_manager->is_heartbeat_active());
    QVERIFY(m_logs->messages(kCategory, QtCriticalMsg).isEmpty());
}

void TestHandshakeManager::heartbeat_stops_when_the_session_is_not_pro() {
    set_up(ScriptedDevice::Mode::Pro);
    QSignalSpy pro(m_manager.get(), &HandshakeManager::pro_detected);
    m_manager->start_handshake(port());
    QTRY_COMPARE(pro.size(), 1);

    m_session->reset_to_default();
    QTest::qWait(50); // a heartbeat sent just before may still be on its way
    m_device->clear_received();
    QTRY_VERIFY(!m_manager->is_heartbeat_active());
    QTest::qWait(2 * kHeartbeatIntervalMs);
    QVERIFY(!m_device->has_received(QStringLiteral("HEARTBEAT")));
    QVERIFY(m_service->is_connected());
}

QTEST_GUILESS_MAIN(TestHandshakeManager)
#include "tst_handshake_manager.moc"
