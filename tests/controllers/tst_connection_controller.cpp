// ConnectionController with the real pieces around it: the serial service and the handshake
// manager over the scripted device on a pseudo-terminal, the profile controller with a real
// profile store in a temporary folder (it sends the active space after a handshake), and the
// real window under the offscreen platform with its message boxes answered by the test. The
// signals between them are wired as the application core wires them.

#include "controllers/connection_controller.h"
#include "controllers/profile_controller.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/serial_port.h"
#include "platform/serial_port_error.h"
#include "platform/serial_port_factory.h"
#include "platform/serial_port_listing.h"
#include "services/config_service.h"
#include "services/handshake_manager.h"
#include "services/serial_service.h"
#include "services/session_service.h"
#include "support/log_capture.h"
#include "support/modal_answerer.h"
#include "support/scripted_device.h"
#include "utils/constants.h"
#include "views/main_window.h"
#include "views/widgets/connection_bar.h"
#include "workers/device_watcher_worker.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <grp.h>
#include <linux/capability.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the connection controller against a scripted device on a pseudo-terminal and checks what
// the window, the session, the signals and the log show at each stage. Rig wires the objects as
// one chain: serial lines go to the handshake manager, losses to the controller, and the
// controller's signals to the profile side, which sends the active space. Connecting works on a
// separate thread, so tests wait for outcomes and for the controller's thread reference to clear
// before they click again. The time limits are shared globals, shortened before the first test,
// and the port listing and port opener are global hooks that guard objects put back.
const QString kCategory = QStringLiteral("velmora.controllers.connection_controller");
// Watched only to be silent: the cleanup tests require that the base controller logs nothing while
// threads are stopped.
const QString kBaseCategory = QStringLiteral("velmora.controllers.base_controller");
// A hardware description the controller accepts as a compatible board, in contrast to the \"n/a\"
// entries in the listing tests, which it filters out.
const QString kCommunityHwid = QStringLiteral("USB VID:PID=2341:0043 SER=A1 LOCATION=:1.0");

using State = ConnectionBar::State;

// The application's objects for one test, connected as the core connects them.
struct Rig {
    // Member order is part of the design: later members take pointers to earlier ones, and the
    // store needs the folder's path. Destruction runs in reverse, so the controller goes before
    // the objects it points to and the folder goes last.
    QTemporaryDir folder;
    View view;
    SerialService serial;
    SessionService session;
    HandshakeManager handshake{&serial, &session};
    ConfigService config{folder.path()};
    ProfileController profiles{&view, &config, &session, &serial};
    // Runs inside the connection reset, after the other steps.
    std::function<void()> on_stop_waiting;
    // Counts connection resets. Zero at the end of a test means that the controller took a path
    // that does not reset.
    int stop_waiting_calls = 0;
    // The counter goes up before the hook runs, so a hook already sees its own call counted. The
    // hook is tested first because calling an empty std::function throws.
    ConnectionController controller{&view, &serial, &session, &handshake, [this] {
                                        ++stop_waiting_calls;
                                        if (on_stop_waiting)
                                            on_stop_waiting();
                                    }};

    Rig() {
        // Lines go to the handshake manager first, as the core's routing does.
        QObject::connect(&serial, &SerialService::data_received, &handshake,
                         [this](const QString& line) { handshake.handle_data(line); });
        // Failed reads and failed writes reach the controller through this one signal, which is
        // why the same loss can be reported twice.
        QObject::connect(&serial, &SerialService::connection_lost, &controller,
                         &ConnectionController::handle_serial_listening_error);
        QObject::connect(&session, &SessionService::edition_changed, &view,
                         &View::on_edition_changed);
        // This link turns a successful handshake into a line on the wire: with space 2 active, the
        // device receives SPACE:2.
        QObject::connect(&controller, &ConnectionController::space_notification_needed, &profiles,
                         &ProfileController::notify_space_to_device);
        // The fresh store made and loaded the default profile; space 2 makes the notice
        // recognisable.
        config.set_active_space(2);
    }
    ~Rig() {
        // Done while all members are still alive: first the controller's threads are ended, then
        // the heartbeat, and the port is closed last, so that nothing still uses it at that point.
        controller.cleanup();
        handshake.stop();
        serial.disconnect();
    }

    ConnectionBar* bar() const { return view.connection_bar(); }
};

// The system's port listing, replaced for the test; read on the watcher's thread.
class FakeSystemPorts {
public:
    FakeSystemPorts() {
        // The function captures this object and is called from another thread, hence the lock on
        // every access to the members.
        set_serial_port_lister([this] {
            std::lock_guard lock(m_mutex);
            // Failing wins over any ports that were set, and nothing in this class turns it off
            // again.
            if (m_failing)
                throw SerialPortError(QStringLiteral("listing unavailable"));
            return m_ports;
        });
    }
    // Takes the function away before the object it captured is gone. Tests declare this object
    // before the Rig, so the Rig and its watcher thread end first.
    ~FakeSystemPorts() { set_serial_port_lister({}); }
    void set(QList<SerialPortEntry> ports) {
        std::lock_guard lock(m_mutex);
        m_ports = std::move(ports);
    }
    void set_failing() {
        std::lock_guard lock(m_mutex);
        m_failing = true;
    }

private:
    std::mutex m_mutex;
    QList<SerialPortEntry> m_ports;
    bool m_failing = false;
};

// A real port whose close() does its work and then fails, as a close can on a real device but
// not on a pseudo-terminal.
class CloseFailingPort final : public SerialPort {
public:
    // Takes ownership of the real port and passes everything but close() straight through, so
    // connecting and the handshake behave as usual.
    explicit CloseFailingPort(std::unique_ptr<SerialPort> port) : m_port(std::move(port)) {}
    QString port_name() const override { return m_port->port_name(); }
    bool is_open() const override { return m_port->is_open(); }
    QByteArray read_line() override { return m_port->read_line(); }
    void interrupt_read() override { m_port->interrupt_read(); }
    void write(const QByteArray& data) override { m_port->write(data); }
    void close() override {
        // The real close comes first, so the descriptor is released even though the caller then
        // sees an exception. The message is compared in the log, word for word.
        m_port->close();
        throw SerialPortError(
            QStringLiteral("could not close port %1: Input/output error").arg(m_port->port_name()));
    }

private:
    std::unique_ptr<SerialPort> m_port;
};

// While it lives, the calling thread and the threads it starts are held to the file's mode even
// as root, who otherwise opens any file: the capabilities that override it leave the effective
// set.
class FileModeApplies {
public:
    // Does nothing for an ordinary user, to whom the file mode applies anyway. Linux keeps
    // capabilities per thread and a new thread inherits those of its creator, so the object has to
    // exist before the connection thread is started.
    FileModeApplies() {
        if (::geteuid() != 0)
            return;
        // Process id 0 means the calling thread. This version of the interface splits the
        // capability sets over two 32-bit elements, which is why the data is an array of two.
        m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capabilities have numbers below 32 and so sit in the first element. Only the
        // effective set is reduced; the permitted set keeps them, which is what allows the
        // destructor to raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // Remembers whether the change took effect, so the destructor restores only what was
        // really taken away.
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~FileModeApplies() {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would restore the capabilities a second time, possibly while the other object still
    // relies on their absence.
    FileModeApplies(const FileModeApplies&) = delete;
    FileModeApplies& operator=(const FileModeApplies&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

// The group that owns `path`, as the system names it (its number when it has no name).
QString group_of(const QString& path) {
    // An empty result means that the path could not be examined; the caller checks for it before
    // using the name in an expected message.
    struct stat info {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0)
        return {};
    // getgrgid() returns storage that a later call may overwrite, so the name is copied into a
    // QString at once. A group without an entry gives its number instead, for example \"1234\".
    if (const group* entry = ::getgrgid(info.st_gid))
        return QString::fromLocal8Bit(entry->gr_name);
    return QString::number(info.st_gid);
}

} // namespace

// Slots run in declaration order, and one ending in _data feeds the test of the same name.
class TestConnectionController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // The positions matter: index 0 is the settle time, 1 the handshake limit and 2 the
        // heartbeat interval, and cleanupTestCase() writes them back by index.
        m_saved = {PORT_OPEN_SETTLE_MS, HANDSHAKE_TIMEOUT_MS, HEARTBEAT_INTERVAL_MS};
        // Short values keep the tests quick: a silent board is given up after a few hundred
        // milliseconds, and several heartbeats fit into half a second.
        PORT_OPEN_SETTLE_MS = 20;
        HANDSHAKE_TIMEOUT_MS = 150;
        HEARTBEAT_INTERVAL_MS = 100;
    }
    void cleanupTestCase() {
        PORT_OPEN_SETTLE_MS = m_saved[0];
        HANDSHAKE_TIMEOUT_MS = m_saved[1];
        HEARTBEAT_INTERVAL_MS = m_saved[2];
    }
    void init() {
        // Fresh for each test and each data row, so counts of messages and dialogs start at zero.
        // Both are in place before a test builds its Rig.
        m_logs = std::make_unique<LogCapture>();
        m_answerer = std::make_unique<ModalAnswerer>();
        m_answerer->start();
    }
    void cleanup() {
        m_answerer.reset();
        m_logs.reset();
        // Some tests raise this to hold a run in its opening phase. QtTest calls cleanup() after a
        // failed test too, so the next one starts with the short time again.
        PORT_OPEN_SETTLE_MS = 20;
    }

    void pro_connection_end_to_end();
    void community_connection();
    void silent_board_firmware_offer();
    void silent_board_firmware_offer_data();
    void disconnect_resets_in_order();
    void lost_link_reports_once();
    void one_lost_link_one_message();
    void bar_shows_connecting_until_the_handshake_answers();
    void bar_shows_connecting_until_the_handshake_answers_data();
    void failed_close_ends_not_connected();
    void port_refused_to_the_user_names_its_group();
    void stalled_device_is_a_lost_link();
    void bad_port_path();
    void no_port_chosen();
    void second_click_during_a_run_is_ignored();
    void stale_thread_finish_keeps_the_current_run();
    void listener_start_failure_is_a_connection_error();
    void port_list_refresh();
    void port_list_refresh_data();
    void watcher_follows_the_ports_and_stops_promptly();
    void cleanup_without_threads_does_nothing();

private:
    // The controller's signals as one ordered record, with the window's state at each.
    struct Recorder {
        // The three lists grow together: index i in each of them describes the same signal.
        QStringList events;
        QList<State> bar_states;
        QList<QVariantList> arguments;
    };
    void record(Rig& rig, Recorder& recorder) {
        // Reads the bar inside the signal's delivery, which makes it possible to check what the
        // window showed at that moment and not just at the end.
        auto note = [&rig, &recorder](const QString& name, QVariantList args = {}) {
            recorder.events << name;
            recorder.bar_states << rig.bar()->state();
            recorder.arguments << args;
        };
        connect(&rig.controller, &ConnectionController::edition_detected, this,
                [note](Edition e) { note(QStringLiteral("edition_detected"), {int(e)}); });
        connect(&rig.controller, &ConnectionController::connection_established, this,
                [note](const QString& port, Edition e) {
                    note(QStringLiteral("connection_established"), {port, int(e)});
                });
        connect(&rig.controller, &ConnectionController::space_notification_needed, this,
                [note] { note(QStringLiteral("space_notification_needed")); });
        connect(&rig.controller, &ConnectionController::connection_lost, this,
                [note] { note(QStringLiteral("connection_lost")); });
        connect(&rig.controller, &ConnectionController::flash_requested, this,
                [note](const QString& port) { note(QStringLiteral("flash_requested"), {port}); });
    }
    // Connects through the controller and waits for the handshake's outcome.
    void connect_and_wait(Rig& rig, ScriptedDevice& device) {
        // The spy is created before the connection starts, so an early signal cannot slip past it.
        QSignalSpy established(&rig.controller, &ConnectionController::connection_established);
        rig.controller.handle_serial_connect(device.slave_path());
        QVERIFY(established.wait(5000));
        // The thread reference clears a little after the handshake's outcome. A click before that
        // would be ignored, so callers that go on to disconnect depend on this wait.
        QTRY_VERIFY(rig.controller.thread.isNull());
    }

    std::unique_ptr<LogCapture> m_logs;
    std::unique_ptr<ModalAnswerer> m_answerer;
    std::array<int, 3> m_saved{};
};

void TestConnectionController::pro_connection_end_to_end() {
    Rig rig;
    ScriptedDevice device(ScriptedDevice::Mode::Pro);
    Recorder recorder;
    record(rig, recorder);
    const QString port = device.slave_path();
    rig.bar()->set_ports({port});

    rig.controller.handle_serial_connect(port);
    // Checked right after the call returns: the bar changes at the click and not when the worker
    // reports back.
    QCOMPARE(rig.bar()->state(), State::Connecting);
    QVERIFY(!rig.controller.thread.isNull());

    // Polls with the event loop running until three signals are in; their order is then compared
    // as a whole.
    QTRY_COMPARE(recorder.events.size(), 3);
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("edition_detected"),
                                           QStringLiteral("connection_established"),
                                           QStringLiteral("space_notification_needed")}));
    // The window was told before the first signal went out.
    QCOMPARE(recorder.bar_states.first(), State::Connected);
    QCOMPARE(recorder.arguments[0], (QVariantList{int(Edition::PRO)}));
    QCOMPARE(recorder.arguments[1], (QVariantList{port, int(Edition::PRO)}));
    QCOMPARE(rig.bar()->status_text(), QStringLiteral("Connected · ") + port);
    // isHidden() tells whether the button itself was hidden. isVisible() would be false here in
    // any case, as the window is not shown in this test.
    QVERIFY(!rig.bar()->onboard_button()->isHidden()); // the window shows the Pro edition
    QVERIFY(rig.session.is_pro());

    // The device hears the probe, then its active space, then the heartbeat.
    QTRY_VERIFY(device.count_received(QStringLiteral("HEARTBEAT")) >= 3);
    const QStringList lines = device.received_lines();
    QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("HEARTBEAT"), QStringLiteral("SPACE:2"),
                                           QStringLiteral("HEARTBEAT")}));
    // The space is announced once per handshake and not again with each heartbeat.
    QTRY_COMPARE(device.count_received(QStringLiteral("SPACE:2")), 1);

    // The connection run's thread is gone and its reference with it.
    QTRY_VERIFY(rig.controller.thread.isNull());
    QCOMPARE(m_answerer->count(), 0);

    // A refresh while connected keeps the open port on show.
    rig.controller.update_ports_list();
    QCOMPARE(rig.bar()->state(), State::Connected);
    QCOMPARE(rig.bar()->status_text(), QStringLiteral("Connected · ") + port);
}

void TestConnectionController::community_connection() {
    Rig rig;
    ScriptedDevice device(ScriptedDevice::Mode::Community);
    Recorder recorder;
    record(rig, recorder);
    const QString port = device.slave_path();

    rig.controller.handle_serial_connect(port);
    QTRY_COMPARE(recorder.events.size(), 3);
    QCOMPARE(recorder.events, (QStringList{QStringLiteral("edition_detected"),
                                           QStringLiteral("connection_established"),
                                           QStringLiteral("space_notification_needed")}));
    // Same order of signals as for a Pro board; only the edition they carry differs.
    QCOMPARE(recorder.arguments[1], (QVariantList{port, int(Edition::COMMUNITY)}));
    QCOMPARE(recorder.bar_states.first(), State::Connected);
    QVERIFY(rig.bar()->onboard_button()->isHidden());
    QVERIFY(!rig.session.is_pro());

    QTRY_COMPARE(device.count_received(QStringLiteral("SPACE:2")), 1);
    // No heartbeat for a Community board: several intervals pass with the probe only.
    QTest::qWait(4 * HEARTBEAT_INTERVAL_MS);
    // The whole conversation: the first probe brings no answer from this board, the second one
    // does, and then comes the space. A Pro board settles at the first probe, so the second line
    // does not occur there.
    QCOMPARE(device.received_lines(),
             (QStringList{QStringLiteral("HEARTBEAT"), QStringLiteral("PING_VELMORA"),
                          QStringLiteral("SPACE:2")}));
    QCOMPARE(m_answerer->count(), 0);
}

void TestConnectionController::silent_board_firmware_offer_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestConnectionController::silent_board_firmware_offer() {
    QFETCH(bool, accept);
    Rig rig;
    ScriptedDevice device(ScriptedDevice::Mode::Silent);
    Recorder recorder;
    record(rig, recorder);
    const QString port = device.slave_path();

    // The three variables start with the opposite of what is expected later, so a dialog handler
    // that did not run cannot pass the checks.
    bool default_was_yes = false;
    bool port_closed_when_asked = false;
    State state_when_asked = State::Connecting;
    m_answerer->answer_with([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box)
            return false;
        default_was_yes = box->defaultButton() == box->button(QMessageBox::Yes);
        // These states are read while the question is open, because the answer may change them:
        // the port must be free and the bar back to disconnected before the user is asked.
        port_closed_when_asked = !rig.serial.is_connected();
        state_when_asked = rig.bar()->state();
        // Clicks the real button chosen by the data row, so the controller gets its answer as it
        // would from a user.
        box->button(accept ? QMessageBox::Yes : QMessageBox::No)->click();
        return true;
    });
    // The upload and the reconnection that follows it run inside flash_requested; a session
    // they establish must survive the offer's handler.
    connect(&rig.controller, &ConnectionController::flash_requested, this,
            [&] { rig.session.set_edition(Edition::PRO); });

    rig.controller.handle_serial_connect(port);
    // Accepting leads to one dialog, the offer. Declining leads to a second, which says that the
    // board cannot be used.
    QVERIFY(m_answerer->wait_for(accept ? 1 : 2, 5000));
    // Leaves time for a late signal or an extra dialog, which the exact comparisons below would
    // then catch.
    QTest::qWait(50);

    const QList<ModalAnswerer::Seen>& seen = m_answerer->seen();
    QCOMPARE(seen[0].title, QStringLiteral("Firmware Not Detected"));
    QCOMPARE(seen[0].text,
             QStringLiteral("A board was detected on '") + port +
                 QStringLiteral("', but it is not responding.\n\nIt likely needs the Velmora "
                                "firmware.\n\nDo you want to upload the firmware to your board "
                                "now? (The process is automatic)"));
    QCOMPARE(seen[0].icon, QMessageBox::Question);
    QVERIFY(default_was_yes);
    QVERIFY(port_closed_when_asked);
    QCOMPARE(state_when_asked, State::Disconnected);
    // Both probes were sent and left unanswered before the board was declared silent.
    QCOMPARE(device.received_lines(),
             (QStringList{QStringLiteral("HEARTBEAT"), QStringLiteral("PING_VELMORA")}));

    if (accept) {
        QCOMPARE(seen.size(), 1);
        QCOMPARE(recorder.events, QStringList{QStringLiteral("flash_requested")});
        QCOMPARE(recorder.arguments[0], QVariantList{port});
        // The edition was set inside flash_requested. A session reset after that signal returned
        // would have put it back to the default.
        QVERIFY(rig.session.is_pro());
    } else {
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].title, QStringLiteral("Action Canceled"));
        QCOMPARE(seen[1].text,
                 QStringLiteral("The board on '") + port +
                     QStringLiteral("' cannot be used without the correct firmware."));
        QCOMPARE(seen[1].icon, QMessageBox::Critical);
        QVERIFY(recorder.events.isEmpty());
        QCOMPARE(rig.session.get_current_edition(), SessionService::DEFAULT_EDITION);
    }
    // Not a connection reset: neither the stop-waiting callback nor connection_lost, and the
    // handshake manager is not stopped either (stop() would have forgotten the port).
    QCOMPARE(rig.stop_waiting_calls, 0);
    // The port is still known and the state is NONE, which tells this path apart from a
    // disconnection, where the manager is stopped.
    QCOMPARE(rig.handshake.current_port(), std::optional<QString>(port));
    QCOMPARE(rig.handshake.state(), HandshakeState::NONE);
    QVERIFY(!rig.serial.is_connected());
    QCOMPARE(rig.bar()->state(), State::Disconnected);
    QCOMPARE(m_logs->count(kCategory, QStringLiteral("Handshake falló en puerto ") + port +
                                          QStringLiteral(". La placa no responde.")),
             1);
}

void TestConnectionController::disconnect_resets_in_order() {
    Rig rig;
    ScriptedDevice device(ScriptedDevice::Mode::Pro);
    connect_and_wait(rig, device);
    QVERIFY(rig.handshake.is_heartbeat_active());

    QStringList steps;
    // Together with the hook below this pins the order of the reset. The bar already shows
    // disconnected when the session changes, while the handshake is still DONE and the callback
    // has not run.
    connect(&rig.session, &SessionService::edition_changed, this, [&] {
        steps << QStringLiteral("session");
        QCOMPARE(rig.bar()->state(), State::Disconnected);
        QCOMPARE(rig.handshake.state(), HandshakeState::DONE);
        QCOMPARE(rig.stop_waiting_calls, 0);
    });
    // Runs last of the reset steps: bar, session and handshake are already cleared, and the user
    // has not been told yet.
    rig.on_stop_waiting = [&] {
        steps << QStringLiteral("stop_waiting");
        QCOMPARE(rig.bar()->state(), State::Disconnected);
        QCOMPARE(rig.session.get_current_edition(), SessionService::DEFAULT_EDITION);
        QCOMPARE(rig.handshake.state(), HandshakeState::NONE);
        QVERIFY(!rig.handshake.is_heartbeat_active());
        QCOMPARE(m_answerer->count(), 0);
    };
    // Starts at -1 so that a missing signal differs from one that came before the message. The
    // value 1 means that the message was shown first and connection_lost followed.
    int messages_before_lost = -1;
    connect(&rig.controller, &ConnectionController::connection_lost, this,
            [&] { messages_before_lost = m_answerer->count(); });

    // One button connects and disconnects: with a port open the name does not matter.
    rig.controller.handle_serial_connect(QString());
    // The bar changes within the call, while the port is closed by the run's thread; the outcome
    // is waited for below.
    QCOMPARE(rig.bar()->state(), State::Disconnecting);
    QVERIFY(m_answerer->wait_for(1));
    QTRY_COMPARE(messages_before_lost, 1);

    QCOMPARE(steps, (QStringList{QStringLiteral("session"), QStringLiteral("stop_waiting")}));
    QCOMPARE(rig.stop_waiting_calls, 1);
    const ModalAnswerer::Seen& seen = m_answerer->seen().first();
    QCOMPARE(seen.title, QStringLiteral("Disconnected"));
    QCOMPARE(seen.text, QStringLiteral("Device disconnected successfully."));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QVERIFY(!rig.serial.is_connected());
    QTRY_VERIFY(rig.controller.thread.isNull());
}

void TestConnectionController::lost_link_reports_once() {
    Rig rig;
    ScriptedDevice device(ScriptedDevice::Mode::Pro);
    connect_and_wait(rig, device);
    // Created after the connection is up, so it counts just the loss provoked next.
    QSignalSpy lost(&rig.controller, &ConnectionController::connection_lost);

    // Closing the device's end is seen from the port's side as an unplugged board.
    device.close_device();
    QVERIFY(m_answerer->wait_for(1));
    // Heartbeats keep being due for a while: none of them may report the loss again.
    QTest::qWait(5 * HEARTBEAT_INTERVAL_MS);

    QCOMPARE(m_answerer->count(), 1);
    QCOMPARE(m_answerer->seen()[0].title, QStringLiteral("Connection Lost"));
    // The listener's hang-up or a heartbeat's failed write, whichever comes first.
    QVERIFY(m_answerer->seen()[0].text.startsWith(QStringLiteral("Connection lost: ")));
    QCOMPARE(m_answerer->seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(rig.stop_waiting_calls, 1);
    QVERIFY(!rig.serial.is_connected());
    QVERIFY(!rig.handshake.is_heartbeat_active());
    QCOMPARE(rig.session.get_current_edition(), SessionService::DEFAULT_EDITION);
    QCOMPARE(rig.bar()->state(), State::Disconnected);
    // One critical entry as well as one dialog: the loss is neither shown nor logged as an error
    // twice.
    QCOMPARE(m_logs->messages(kCategory, QtCriticalMsg).size(), 1);
    QVERIFY(m_logs->messages(kCategory, QtCriticalMsg)[0].startsWith(
        QStringLiteral("Serial listening error: ")));
}

void TestConnectionController::one_lost_link_one_message() {
    Rig rig;
    ScriptedDevice first(ScriptedDevice::Mode::Pro);
    connect_and_wait(rig, first);
    QSignalSpy lost(&rig.controller, &ConnectionController::connection_lost);

    // Unplugged while a line is due: the listener notices the hang-up and posts its report,
    // then the line's write fails and reports the same loss again, before the listener's report
    // is delivered.
    first.close_device();
    QElapsedTimer waited;
    waited.start();
    // Sleeps instead of running the event loop on purpose. The listener logs from its own thread,
    // but its report needs this thread's event loop, so it stays queued until the failed write
    // below has been reported.
    while (m_logs->count(QStringLiteral("velmora.services.serial_service"),
                         QStringLiteral("Error in listener thread: Device disconnected or serial "
                                        "error.")) == 0 &&
           waited.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The write fails on this thread and its report is handled before the queued one, so the
    // dialog has to carry the write error's text.
    rig.serial.send_data(QStringLiteral("SPACE:1"));
    QVERIFY(m_answerer->wait_for(1));
    // Now the event loop runs and delivers the listener's waiting report, which must not open a
    // second dialog.
    QTest::qWait(300);

    QCOMPARE(m_answerer->count(), 1);
    QCOMPARE(m_answerer->seen()[0].title, QStringLiteral("Connection Lost"));
    QVERIFY2(m_answerer->seen()[0].text.startsWith(
                 QStringLiteral("Connection lost: Error escribiendo en puerto: ")),
             qPrintable(m_answerer->seen()[0].text));
    QCOMPARE(lost.count(), 1);
    QCOMPARE(rig.stop_waiting_calls, 1);
    // The second report is kept in the log.
    QCOMPARE(m_logs->count(kCategory, QStringLiteral("Serial listening error after the loss was "
                                                     "reported: Device disconnected or serial "
                                                     "error.")),
             1);
    QCOMPARE(rig.bar()->state(), State::Disconnected);

    // A new connection is a new link: its loss is told again.
    ScriptedDevice second(ScriptedDevice::Mode::Pro);
    // Connecting again must clear the mark that the loss was already told; otherwise the second
    // unplugging would go unreported.
    connect_and_wait(rig, second);
    second.close_device();
    QVERIFY(m_answerer->wait_for(2));
    QTest::qWait(300);
    QCOMPARE(m_answerer->count(), 2);
    QCOMPARE(m_answerer->seen()[1].title, QStringLiteral("Connection Lost"));
    // Two losses, two signals: duplicates are dropped within one link and not across links.
    QCOMPARE(lost.count(), 2);
}

void TestConnectionController::bar_shows_connecting_until_the_handshake_answers_data() {
    QTest::addColumn<bool>("during_handshake");
    QTest::newRow("port opening") << false;
    QTest::newRow("handshake waiting") << true;
}

void TestConnectionController::bar_shows_connecting_until_the_handshake_answers() {
    QFETCH(bool, during_handshake);
    const int saved_timeout = HANDSHAKE_TIMEOUT_MS;
    // Long enough that the handshake does not run out while the test changes the port list and
    // checks the bar.
    HANDSHAKE_TIMEOUT_MS = 5000;
    // Decides where the run is held. With 1000 ms the worker is still opening the port when the
    // list changes 200 ms later; with 20 ms the port is open and the handshake is waiting.
    PORT_OPEN_SETTLE_MS = during_handshake ? 20 : 1000;
    FakeSystemPorts ports;
    Rig rig;
    ScriptedDevice device(ScriptedDevice::Mode::Pro);
    const QString port = device.slave_path();
    // The system lists the port as a compatible board, so a refresh keeps it on offer and the
    // selection can be checked afterwards.
    ports.set({{port, kCommunityHwid}});
    rig.bar()->set_ports({port});
    // The board takes its time to answer the probe; the test answers for it.
    device.set_reply_function([](const QString&) { return QStringList{}; });
    QSignalSpy established(&rig.controller, &ConnectionController::connection_established);

    rig.controller.handle_serial_connect(port);
    if (during_handshake) {
        QVERIFY(device.wait_for_line(QStringLiteral("HEARTBEAT")));
        // The thread is already gone while the handshake still waits. A bar that judged by the
        // thread alone would stop showing the connection attempt here.
        QTRY_VERIFY(rig.controller.thread.isNull());
        QVERIFY(rig.serial.is_connected());
    } else {
        QTest::qWait(200);
        QVERIFY(rig.controller.thread && rig.controller.thread->isRunning());
    }

    // The list of ports changes (the watcher) or the user refreshes it.
    rig.controller._on_ports_changed({port});
    rig.controller.update_ports_list();
    QCOMPARE(rig.bar()->state(), State::Connecting);
    QCOMPARE(rig.bar()->status_text(), QStringLiteral("Connecting to %1…").arg(port));
    // The button stays disabled as well: a refreshed list must not invite a second connection
    // during the first.
    QVERIFY(!rig.bar()->connect_button()->isEnabled());
    QCOMPARE(rig.bar()->selected_port(), port);

    // In the \"port opening\" row the probe goes out only once the settle time has passed, and an
    // answer must not be sent before it.
    QVERIFY(device.wait_for_line(QStringLiteral("HEARTBEAT")));
    device.send_line(QStringLiteral("ACK_HEARTBEAT"));
    QVERIFY(established.wait(5000));
    QCOMPARE(rig.bar()->state(), State::Connected);
    QCOMPARE(rig.bar()->status_text(), QStringLiteral("Connected · ") + port);
    QTRY_VERIFY(rig.controller.thread.isNull());
    QCOMPARE(m_answerer->count(), 0);
    HANDSHAKE_TIMEOUT_MS = saved_timeout;
}

void TestConnectionController::failed_close_ends_not_connected() {
    // Opens the port for real and wraps it, so only closing behaves differently. The hook is
    // global and applies to whatever port is opened while it is set.
    set_serial_port_opener([](const QString& device, int baud, int read_ms, int write_ms) {
        return std::make_unique<CloseFailingPort>(
            PosixSerialPort::open(device, baud, read_ms, write_ms));
    });
    // Declared before the Rig, so it takes the hook away after the Rig is gone, and also when a
    // failed check leaves the test early.
    struct Restore {
        ~Restore() { set_serial_port_opener({}); }
    } restore;
    Rig rig;
    ScriptedDevice device(ScriptedDevice::Mode::Pro);
    connect_and_wait(rig, device);
    QSignalSpy lost(&rig.controller, &ConnectionController::connection_lost);

    // A port is open, so this click disconnects and reaches the close that throws.
    rig.controller.handle_serial_connect(device.slave_path());
    QCOMPARE(rig.bar()->state(), State::Disconnecting);
    QTRY_VERIFY(rig.controller.thread.isNull());

    QCOMPARE(rig.bar()->state(), State::Disconnected);
    QCOMPARE(rig.bar()->status_text(), QStringLiteral("Not connected"));
    // The button has to be usable again; a bar left in the disconnecting state would keep the user
    // from trying once more.
    QVERIFY(rig.bar()->connect_button()->isEnabled());
    QCOMPARE(
        m_logs->count(kCategory, QStringLiteral("Disconnection failed: could not close port ") +
                                     device.slave_path() + QStringLiteral(": Input/output error")),
        1);
    // A successful disconnection shows a message, a failed one is only logged. The reset itself
    // still runs in full, as the checks below show.
    QCOMPARE(m_answerer->count(), 0);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(rig.stop_waiting_calls, 1);
    QCOMPARE(rig.handshake.state(), HandshakeState::NONE);
    QVERIFY(!rig.handshake.is_heartbeat_active());
    QCOMPARE(rig.session.get_current_edition(), SessionService::DEFAULT_EDITION);
    QVERIFY(!rig.serial.is_connected());
}

void TestConnectionController::port_refused_to_the_user_names_its_group() {
    Rig rig;
    ScriptedDevice device(ScriptedDevice::Mode::Pro);
    const QString port = device.slave_path();
    // The system calls below take a C string in the local encoding. The change of owner passes -1
    // as the user, which leaves the user as it is and sets only the group.
    const QByteArray path = port.toLocal8Bit();
    // Owned by the serial ports' group, as a real one is, and open to nobody but through it.
    if (::geteuid() == 0)
        QVERIFY(::chown(path.constData(), uid_t(-1), gid_t(20)) == 0);
    // Mode 0 refuses everyone, the owner included, so opening fails with EACCES.
    QVERIFY(::chmod(path.constData(), 0) == 0);
    // Read after the change of owner, so the test expects the group that the controller will find
    // on the port.
    const QString group = group_of(port);
    QVERIFY(!group.isEmpty());

    {
        // Made before the click, because the connection thread takes its capabilities from the
        // thread that starts it. The block keeps the limit in force until the failure has been
        // shown.
        FileModeApplies as_a_user;
        rig.controller.handle_serial_connect(port);
        QVERIFY(m_answerer->wait_for(1));
    }

    const ModalAnswerer::Seen& seen = m_answerer->seen().first();
    QCOMPARE(seen.title, QStringLiteral("Connection Error"));
    // Giving all values to one arg() call replaces the markers in a single pass, so a percent sign
    // inside a value is not taken for a marker. %1 stands twice and receives the port both times.
    QCOMPARE(seen.text,
             QStringLiteral("Failed to connect: No se pudo conectar al puerto %1: could not open "
                            "port %1: %2\nYour user must belong to the group \"%3\" that owns "
                            "the port: add it to that group, then log out and log in again.")
                 .arg(port, QString::fromLocal8Bit(std::strerror(EACCES)), group));
    // The log keeps the system's error as it was.
    QCOMPARE(m_logs->count(kCategory,
                           QStringLiteral("Connection failed: No se pudo conectar al puerto %1: "
                                          "could not open port %1: %2")
                               .arg(port, QString::fromLocal8Bit(std::strerror(EACCES)))),
             1);
    QCOMPARE(rig.bar()->state(), State::Disconnected);
    QVERIFY(!rig.serial.is_connected());
    QTRY_VERIFY(rig.controller.thread.isNull());
}

void TestConnectionController::stalled_device_is_a_lost_link() {
    Rig rig;
    ScriptedDevice device(ScriptedDevice::Mode::Pro);
    connect_and_wait(rig, device);
    // Two open descriptors while connected: one from the device script and one from the
    // application. The count of 1 expected at the end therefore proves that the application let go
    // of its own.
    QCOMPARE(device.open_slave_descriptors(), 2);

    // The board stops taking bytes: the GUI thread sends until the terminal's buffers are full
    // and a line cannot go out. That send must come back as a lost link; the watchdog only
    // turns a write without a bound into a failure here instead of a hung test.
    device.set_reading_paused(true);
    std::mutex watchdog_mutex;
    std::condition_variable watchdog_wake;
    // Guarded by the mutex, since this thread writes it and the watchdog reads it.
    bool done = false;
    // Normally woken through the flag. If 60 seconds pass first, it lets the device read again,
    // which frees a blocked write, and the checks below then fail because no loss was reported.
    std::thread watchdog([&] {
        std::unique_lock lock(watchdog_mutex);
        if (!watchdog_wake.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
            device.set_reading_paused(false);
    });
    // Doubles as the loop's stop signal below: the first recorded loss ends the sending.
    QSignalSpy lost(&rig.controller, &ConnectionController::connection_lost);
    const QString line(200, QLatin1Char('x'));
    // The upper limit is about 20 MB (100000 lines of 200 characters), far more than a terminal
    // buffers, so the loop ends by itself even if no failure ever comes.
    for (int sent = 0; sent < 100000 && lost.isEmpty() && rig.serial.is_connected(); ++sent)
        rig.serial.send_data(line);
    {
        // The flag changes under the lock, so the watchdog cannot check it, miss the change and
        // then sleep through the notification.
        std::lock_guard lock(watchdog_mutex);
        done = true;
    }
    watchdog_wake.notify_all();
    // Joined before the first check: a failed check returns at once, and destroying a thread that
    // is still joinable ends the program.
    watchdog.join();

    // No waiting here, since the loss is reported within the failing send.
    QCOMPARE(lost.count(), 1);
    QCOMPARE(m_answerer->count(), 1);
    QCOMPARE(m_answerer->seen()[0].title, QStringLiteral("Connection Lost"));
    QCOMPARE(m_answerer->seen()[0].text,
             QStringLiteral("Connection lost: Error escribiendo en puerto: Write timeout"));
    QCOMPARE(m_logs->messages(QStringLiteral("velmora.services.serial_service"), QtCriticalMsg),
             QStringList{QStringLiteral("Error escribiendo en serial: Write timeout")});
    // The port is released and the session reset, as for any lost link.
    QVERIFY(!rig.serial.is_connected());
    QCOMPARE(device.open_slave_descriptors(), 1);
    QVERIFY(!rig.handshake.is_heartbeat_active());
    QCOMPARE(rig.session.get_current_edition(), SessionService::DEFAULT_EDITION);
    QCOMPARE(rig.bar()->state(), State::Disconnected);
}

void TestConnectionController::bad_port_path() {
    Rig rig;
    const QString bad = QStringLiteral("/nonexistent/ttyVELMORA");
    // Expected to stay empty: a port that cannot be opened must not reach the handshake.
    QSignalSpy established(&rig.controller, &ConnectionController::connection_established);

    rig.controller.handle_serial_connect(bad);
    QVERIFY(m_answerer->wait_for(1));

    const ModalAnswerer::Seen& seen = m_answerer->seen().first();
    QCOMPARE(seen.title, QStringLiteral("Connection Error"));
    // Compares only the fixed beginning, as the text after it comes from the system's error.
    QVERIFY2(
        seen.text.startsWith(QStringLiteral("Failed to connect: No se pudo conectar al puerto ") +
                             bad + QStringLiteral(": ")),
        qPrintable(seen.text));
    QVERIFY(!seen.text.contains(QLatin1Char('\n'))); // no hint on access for a missing port
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(rig.bar()->state(), State::Disconnected);
    // The reset runs although no link existed, which brings the bar back from the connecting
    // state.
    QCOMPARE(rig.stop_waiting_calls, 1);
    QVERIFY(!rig.serial.is_connected());
    QCOMPARE(established.count(), 0);
    QTRY_VERIFY(rig.controller.thread.isNull());
}

void TestConnectionController::no_port_chosen() {
    Rig rig;
    rig.controller.handle_serial_connect(QString());
    // Checked without waiting: the missing choice is reported within the call, before a thread is
    // started.
    QCOMPARE(m_answerer->count(), 1);
    QCOMPARE(m_answerer->seen()[0].title, QStringLiteral("Connection Error"));
    QCOMPARE(m_answerer->seen()[0].text, QStringLiteral("Please select a port before connecting."));
    QVERIFY(rig.controller.thread.isNull());
    QCOMPARE(rig.bar()->state(), State::Disconnected);
    // Nothing had begun, so there is nothing to reset; this is the difference from a failed
    // attempt to open a port.
    QCOMPARE(rig.stop_waiting_calls, 0);
}

void TestConnectionController::second_click_during_a_run_is_ignored() {
    // Holds the run in its opening phase long enough for the extra clicks to arrive while it is
    // under way.
    PORT_OPEN_SETTLE_MS = 300;
    Rig rig;
    ScriptedDevice device(ScriptedDevice::Mode::Pro);
    QSignalSpy established(&rig.controller, &ConnectionController::connection_established);

    rig.controller.handle_serial_connect(device.slave_path());
    const QPointer<QThread> first = rig.controller.thread;
    QVERIFY(!first.isNull());
    rig.controller.handle_serial_connect(device.slave_path());
    // Without a run this call would show the \"select a port\" message. No dialog appears, so the
    // check for a running thread comes before the check of the name.
    rig.controller.handle_serial_connect(QString());
    QCOMPARE(rig.controller.thread.data(), first.data());
    QCOMPARE(m_answerer->count(), 0);

    QVERIFY(established.wait(5000));
    QTRY_VERIFY(rig.controller.thread.isNull());
    // One connection for three clicks, and below it a single space notice on the wire.
    QCOMPARE(established.count(), 1);
    QTRY_COMPARE(device.count_received(QStringLiteral("SPACE:2")), 1);

    // Once the run's thread has finished the button is served again: this time it disconnects.
    rig.controller.handle_serial_connect(device.slave_path());
    QCOMPARE(rig.bar()->state(), State::Disconnecting);
    QVERIFY(m_answerer->wait_for(1));
    QCOMPARE(m_answerer->seen()[0].title, QStringLiteral("Disconnected"));
}

void TestConnectionController::stale_thread_finish_keeps_the_current_run() {
    // The current run has to be still busy when the older thread's signal is delivered.
    PORT_OPEN_SETTLE_MS = 300;
    Rig rig;
    ScriptedDevice device(ScriptedDevice::Mode::Pro);

    // An earlier run's thread whose finished arrives only now, while a newer run is under way
    // (a fast reconnect).
    QThread earlier;
    // Uses the same slot as a real run, so the slot has to tell which thread has finished instead
    // of clearing the reference for any caller.
    connect(&earlier, &QThread::finished, &rig.controller,
            &ConnectionController::_on_connection_thread_finished);
    rig.controller.handle_serial_connect(device.slave_path());
    const QPointer<QThread> current = rig.controller.thread;
    earlier.start();
    earlier.quit();
    QVERIFY(earlier.wait(5000));
    // The signal comes from the finished thread and is queued for this one, so events must be
    // processed before the slot has run and the check means anything.
    QCoreApplication::processEvents();
    QTest::qWait(20);

    // Had the slot cleared the reference, the controller would look idle and the next click would
    // start a second run on the same port.
    QCOMPARE(rig.controller.thread.data(), current.data());
    QVERIFY(current && current->isRunning());
    // The guard still holds: a click now starts no second run.
    rig.controller.handle_serial_connect(device.slave_path());
    QCOMPARE(rig.controller.thread.data(), current.data());

    QSignalSpy established(&rig.controller, &ConnectionController::connection_established);
    // The current run is unharmed and completes its handshake as usual.
    QVERIFY(established.wait(5000));
    QTRY_VERIFY(rig.controller.thread.isNull());
    QTRY_COMPARE(device.count_received(QStringLiteral("SPACE:2")), 1);
    QCOMPARE(m_answerer->count(), 0);
}

void TestConnectionController::listener_start_failure_is_a_connection_error() {
    Rig rig;
    // The worker reported success, but the port is gone by the time the report is handled.
    rig.controller._on_connection_success(QStringLiteral("/dev/ttyACM0"));

    QCOMPARE(m_answerer->count(), 1);
    QCOMPARE(m_answerer->seen()[0].title, QStringLiteral("Connection Error"));
    QCOMPARE(m_answerer->seen()[0].text,
             QStringLiteral("Failed to connect: No se puede empezar a escuchar, no hay conexión."));
    QCOMPARE(rig.bar()->state(), State::Disconnected);
    QCOMPARE(rig.stop_waiting_calls, 1);
    // The failure comes before the handshake gets going, so no probe is left waiting for an
    // answer.
    QCOMPARE(rig.handshake.state(), HandshakeState::NONE);
    QCOMPARE(m_logs->count(kCategory, QStringLiteral("Connection failed: No se puede empezar a "
                                                     "escuchar, no hay conexión.")),
             1);
}

void TestConnectionController::port_list_refresh_data() {
    QTest::addColumn<QList<SerialPortEntry>>("system_ports");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("error");
    // Two ports are listed and one is compatible, so the result shows filtering and not just
    // copying.
    QTest::newRow("compatible board")
        << QList<SerialPortEntry>{{QStringLiteral("/dev/ttyACM3"), kCommunityHwid},
                                  {QStringLiteral("/dev/ttyS0"), QStringLiteral("n/a")}}
        << false << QStringList{QStringLiteral("/dev/ttyACM3")} << QString() << QString();
    // A system with ports but no suitable board gives an empty list and a warning, not an error.
    QTest::newRow("no compatible board")
        << QList<SerialPortEntry>{{QStringLiteral("/dev/ttyS0"), QStringLiteral("n/a")}} << false
        << QStringList{} << QStringLiteral("No compatible ports found") << QString();
    // A failing listing also empties the list but is logged as an error, so the two causes can be
    // told apart.
    QTest::newRow("listing fails") << QList<SerialPortEntry>{} << true << QStringList{} << QString()
                                   << QStringLiteral("Error finding ports: listing unavailable");
}

void TestConnectionController::port_list_refresh() {
    QFETCH(QList<SerialPortEntry>, system_ports);
    QFETCH(bool, failing);
    QFETCH(QStringList, shown);
    QFETCH(QString, warning);
    QFETCH(QString, error);
    FakeSystemPorts ports;
    // The hook is filled before the Rig exists, so any listing from then on sees the row's ports.
    ports.set(system_ports);
    if (failing)
        ports.set_failing();
    Rig rig;
    // An entry that no row expects. Without it, the rows that expect an empty list would pass even
    // if the refresh did nothing.
    rig.bar()->set_ports({QStringLiteral("/dev/ttyOLD")});

    rig.controller.update_ports_list();

    QStringList listed;
    for (int i = 0; i < rig.bar()->port_combo()->count(); ++i)
        listed << rig.bar()->port_combo()->itemText(i);
    QCOMPARE(listed, shown);
    QCOMPARE(rig.bar()->state(), State::Disconnected);
    // The full list of warnings is compared, so an empty text in the row means that no warning at
    // all may be logged.
    QCOMPARE(m_logs->messages(kCategory, QtWarningMsg),
             warning.isEmpty() ? QStringList{} : QStringList{warning});
    QCOMPARE(m_logs->messages(kCategory, QtCriticalMsg),
             error.isEmpty() ? QStringList{} : QStringList{error});
}

void TestConnectionController::watcher_follows_the_ports_and_stops_promptly() {
    FakeSystemPorts ports;
    // One listing at start, then a wait far longer than the clean-up allows: stop() must cut
    // that wait short.
    const int saved_interval = DeviceWatcherWorker::POLL_INTERVAL_MS;
    // Fast polling for the first half of the test, so a changed port list is noticed quickly.
    DeviceWatcherWorker::POLL_INTERVAL_MS = 20;
    ports.set({{QStringLiteral("/dev/ttyACM7"), kCommunityHwid}});
    {
        // The block ends the Rig, and with it the watcher, before the interval is put back and the
        // replaced listing goes away.
        Rig rig;
        rig.controller.start_device_watcher();
        QVERIFY(rig.controller.device_watcher_thread);
        QVERIFY(rig.controller.device_watcher_worker);
        QTRY_COMPARE(rig.bar()->port_combo()->count(), 1);
        QCOMPARE(rig.bar()->port_combo()->itemText(0), QStringLiteral("/dev/ttyACM7"));

        ports.set({{QStringLiteral("/dev/ttyACM7"), kCommunityHwid},
                   {QStringLiteral("/dev/ttyACM8"), kCommunityHwid}});
        // The second port arrives by polling alone; nothing in the test asks for a refresh.
        QTRY_COMPARE(rig.bar()->port_combo()->count(), 2);

        // One hour, or 3600000 ms. A cleanup that waited for the interval to pass could not finish
        // within the test.
        DeviceWatcherWorker::POLL_INTERVAL_MS = 60 * 60 * 1000;
        // 50 ms is more than twice the old interval of 20 ms, so the last short wait is over and
        // the worker has picked up the long one.
        QTest::qWait(50); // the watcher is now inside its long wait
        // Leaves just the messages of the cleanup for the exact comparison below.
        m_logs->clear();
        const QPointer<QThread> watcher_thread = rig.controller.device_watcher_thread;
        rig.controller.cleanup();
        // The QPointer shows that the thread object still exists when cleanup() returns, so asking
        // it whether it has finished is valid.
        QVERIFY(watcher_thread);
        QVERIFY(watcher_thread->isFinished());
        QCOMPARE(m_logs->messages(kCategory),
                 QStringList{QStringLiteral("Cleaning up DeviceWatcher thread...")});
        // The base controller stays silent, so stopping the thread gave it nothing to report.
        QVERIFY(m_logs->messages(kBaseCategory).isEmpty());
    }
    DeviceWatcherWorker::POLL_INTERVAL_MS = saved_interval;
}

void TestConnectionController::cleanup_without_threads_does_nothing() {
    Rig rig;
    // Messages from building the Rig are dropped, so that the silence checked below is about
    // cleanup() alone.
    m_logs->clear();
    // Neither a connection nor the watcher was started. The Rig's destructor calls cleanup() once
    // more, so it also has to bear being called twice.
    rig.controller.cleanup();
    QVERIFY(m_logs->messages(kCategory).isEmpty());
    QVERIFY(m_logs->messages(kBaseCategory).isEmpty());
}

QTEST_MAIN(TestConnectionController)
#include "tst_connection_controller.moc"
