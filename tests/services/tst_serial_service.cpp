// SerialService over a real pseudo-terminal with the scripted device on the far end: discovery,
// opening, the exact bytes of a line, line framing on receipt, losses, and the service's
// behaviour when several threads send, disconnect and read at once.

#include "platform/serial_port.h"
#include "platform/serial_port_error.h"
#include "services/serial_service.h"
#include "support/log_capture.h"
#include "support/scripted_device.h"
#include "utils/constants.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

namespace {

const QString kCategory = QStringLiteral("velmora.services.serial_service");
// The opening and closing lines frame each search, even when no port is listed.
const QString kOpening =
    QStringLiteral("--- Iniciando búsqueda de puertos compatibles (Filtro PRO .2 activado) ---");
const QString kClosing = QStringLiteral("--- Búsqueda de puertos terminada ---");
// Used both for a send without a port and for a send that a disconnect cuts short; callers see the
// same message.
const QString kNoConnectionToSend = QStringLiteral("No se puede enviar datos, no hay conexión.");

// A list of ports made from hardware-id texts, named /dev/ttyACM0, /dev/ttyACM1, ...
QList<SerialPortEntry> ports_from(const QStringList& hwids) {
    QList<SerialPortEntry> ports;
    for (int i = 0; i < hwids.size(); ++i)
        ports.append({QStringLiteral("/dev/ttyACM%1").arg(i), hwids[i]});
    return ports;
}

} // namespace

// Each run gets its own log capture, scripted device and service from init(), and cleanup() takes
// them down in a fixed order. The tests drive the service through its public calls, while its
// listener thread reads the device's terminal and reports through the data_received and
// connection_lost signals.
class TestSerialService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The delay after opening is a changeable global. Zero keeps the tests fast; the one test that
    // measures it sets its own value.
    void initTestCase() { PORT_OPEN_SETTLE_MS = 0; }
    // Qt Test calls this before each test and each data row, so no connection, pause or captured
    // message carries over.
    void init() {
        m_logs = std::make_unique<LogCapture>();
        m_device = std::make_unique<ScriptedDevice>(ScriptedDevice::Mode::Silent);
        m_service = std::make_unique<SerialService>();
    }
    // The service goes first, so that its listener has ended before the device closes the far end.
    // The reset globals matter because Qt Test runs this after a failed test too, and a leftover
    // lister or delay would disturb the next one.
    void cleanup() {
        m_service.reset();
        m_device.reset();
        set_serial_port_lister({});
        m_logs.reset();
        PORT_OPEN_SETTLE_MS = 0;
    }

    // Discovery
    void finds_compatible_ports();
    void finds_compatible_ports_data();
    void port_details_match_exactly();
    void listing_errors_reach_the_caller();

    // Opening, sending, closing
    void connect_failures();
    void connect_waits_after_opening();
    void send_writes_one_line();
    void send_writes_one_line_data();
    void operations_without_a_port();

    // Receiving
    void received_lines_are_framed();
    void received_lines_are_framed_data();
    void invalid_utf8_ends_the_listener();
    void invalid_utf8_ends_the_listener_data();
    void a_long_multibyte_line_arrives_whole();
    void far_end_closing_reports_one_loss();
    void paused_lines_are_lost();
    void second_start_is_ignored();

    // Failures and threads
    void write_failure_reports_loss_once();
    void loss_receiver_may_send_and_disconnect();
    void concurrent_writers_never_interleave();
    void disconnect_during_a_blocked_read();
    void disconnect_is_idempotent_under_concurrency();
    void reconnects_while_the_device_streams();
    void destroying_a_listening_service_ends_its_thread();

private:
    // The order is fixed: start_listening throws without an open port. Tests connect their signal
    // handlers before calling this, so the first line or loss is not missed.
    void open_and_listen() {
        m_service->connect(m_device->slave_path());
        m_service->start_listening();
    }

    std::unique_ptr<LogCapture> m_logs;
    std::unique_ptr<ScriptedDevice> m_device;
    std::unique_ptr<SerialService> m_service;
};

// --- Discovery --------------------------------------------------------------------------------

void TestSerialService::finds_compatible_ports_data() {
    QTest::addColumn<QStringList>("hwids");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("logs"); // between the opening and the closing line

    const QString found_community = QStringLiteral("Puerto Community (Arduino) encontrado: ");
    const QString found_pro = QStringLiteral("Puerto Pro (Datos, Interfaz 2) encontrado: ");
    const QString ignored_pro = QStringLiteral("Puerto Pro (Consola, Interfaz 0) ignorado: ");
    const QString dev0 = QStringLiteral("/dev/ttyACM0");
    const QString dev2 = QStringLiteral("/dev/ttyACM2");

    QTest::newRow("no ports") << QStringList() << QStringList() << QStringList();
    // This id is accepted on interface 0, where a Pro board would be rejected.
    QTest::newRow("community on any interface")
        << QStringList{QStringLiteral("USB VID:PID=1A86:7523 LOCATION=:1.0")} << QStringList{dev0}
        << QStringList{found_community + dev0};
    QTest::newRow("lower-case digits")
        << QStringList{QStringLiteral("usb vid:pid=2341:0043 ser=abc")} << QStringList{dev0}
        << QStringList{found_community + dev0};
    // For Pro boards the end of the location decides: ":1.2" is the data interface and is offered.
    QTest::newRow("pro data interface")
        << QStringList{QStringLiteral("USB VID:PID=2E8A:0005 SER=E661 LOCATION=:1.2")}
        << QStringList{dev0} << QStringList{found_pro + dev0};
    // A recognised but unusable port is logged, in contrast to an unknown board, which leaves no
    // trace.
    QTest::newRow("pro console interface")
        << QStringList{QStringLiteral("USB VID:PID=2E8A:0005 SER=E661 LOCATION=:1.0")}
        << QStringList() << QStringList{ignored_pro + dev0};
    // Without a location the interface cannot be confirmed, so the port is treated like a console.
    // The row also shows that lower-case hex digits match.
    QTest::newRow("pro without interface") << QStringList{QStringLiteral("USB VID:PID=239a:80f4")}
                                           << QStringList() << QStringList{ignored_pro + dev0};
    // The text holds a Pro id and, further on, a Community id: the earlier table row wins.
    QTest::newRow("first table row decides")
        << QStringList{QStringLiteral("USB VID:PID=2E8A:0005 SER=1A86:7523 LOCATION=:1.0")}
        << QStringList{dev0} << QStringList{found_community + dev0};
    QTest::newRow("unknown boards are left out silently")
        << QStringList{QStringLiteral("USB VID:PID=046D:C52B"), QStringLiteral("n/a")}
        << QStringList() << QStringList();
    // Ports 0 and 2 are offered, port 1 is unknown and silent, and port 3 is a Pro console.
    // Results and log lines both follow the order of the listing.
    QTest::newRow("listing order kept")
        << QStringList{QStringLiteral("USB VID:PID=1B4F:0027 LOCATION=:1.2"), QStringLiteral("n/a"),
                       QStringLiteral("USB VID:PID=2341:0042"),
                       QStringLiteral("USB VID:PID=1B4F:0027 LOCATION=:1.0")}
        << QStringList{dev0, dev2}
        << QStringList{found_pro + dev0, found_community + dev2,
                       ignored_pro + QStringLiteral("/dev/ttyACM3")};
}

void TestSerialService::finds_compatible_ports() {
    QFETCH(QStringList, hwids);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, logs);

    const QList<SerialPortEntry> ports = ports_from(hwids);
    // The lister captures its own copy of the ports, so it does not depend on this function's
    // locals.
    set_serial_port_lister([ports] { return ports; });
    QCOMPARE(SerialService::find_compatible_ports(), expected);
    // The whole list of info messages is compared, so an extra or misplaced line between the two
    // frame lines fails as well.
    QCOMPARE(m_logs->messages(kCategory, QtInfoMsg),
             QStringList{kOpening} + logs + QStringList{kClosing});
}

void TestSerialService::port_details_match_exactly() {
    // Two entries share the name /dev/ttyACM1, and the first must be returned.
    const QList<SerialPortEntry> ports = {
        {QStringLiteral("/dev/ttyACM0"), QStringLiteral("USB VID:PID=2341:0043")},
        {QStringLiteral("/dev/ttyACM1"), QStringLiteral("USB VID:PID=2E8A:0005 LOCATION=:1.2")},
        {QStringLiteral("/dev/ttyACM1"), QStringLiteral("second entry of the same name")},
    };
    set_serial_port_lister([ports] { return ports; });

    const std::optional<SerialPortEntry> found =
        SerialService::get_port_details(QStringLiteral("/dev/ttyACM1"));
    QVERIFY(found.has_value());
    QCOMPARE(found->hwid, QStringLiteral("USB VID:PID=2E8A:0005 LOCATION=:1.2"));
    // The name has to match in full and in case: neither "ttyacm1" nor the bare prefix "ttyACM"
    // finds anything.
    QVERIFY(!SerialService::get_port_details(QStringLiteral("/dev/ttyacm1")).has_value());
    QVERIFY(!SerialService::get_port_details(QStringLiteral("/dev/ttyACM")).has_value());
    QVERIFY(m_logs->messages(kCategory).isEmpty());
}

// A failing lister must not look like "no ports found", so its exception passes through both
// functions unchanged.
void TestSerialService::listing_errors_reach_the_caller() {
    set_serial_port_lister([]() -> QList<SerialPortEntry> {
        throw SerialPortError(QStringLiteral("listing failed"));
    });
    QVERIFY_THROWS_EXCEPTION(SerialPortError, SerialService::find_compatible_ports());
    QVERIFY_THROWS_EXCEPTION(SerialPortError,
                             SerialService::get_port_details(QStringLiteral("/dev/ttyACM0")));
}

// --- Opening, sending, closing ----------------------------------------------------------------

void TestSerialService::connect_failures() {
    const QString missing = QStringLiteral("/dev/velmora-missing");
    try {
        m_service->connect(missing);
        // QFAIL leaves the test function by returning, not by throwing, so the catch below does
        // not swallow it.
        QFAIL("connect succeeded");
    } catch (const SerialConnectionError& error) {
        QCOMPARE(error.message(), QStringLiteral("No se pudo conectar al puerto ") + missing +
                                      QStringLiteral(": could not open port ") + missing +
                                      QStringLiteral(": No such file or directory"));
    }
    // A failed open leaves neither a connection nor a port object behind, and the next connect on
    // the same service works.
    QVERIFY(!m_service->is_connected());
    QVERIFY(!m_service->serial_port());

    open_and_listen();
    // Holding the shared pointer lets the checks below show that the refused second connect kept
    // the very same port, still open and still being listened to.
    const std::shared_ptr<SerialPort> port = m_service->serial_port();
    try {
        m_service->connect(m_device->slave_path());
        QFAIL("second connect succeeded");
    } catch (const SerialConnectionError& error) {
        QCOMPARE(error.message(), QStringLiteral("Ya existe una conexión activa."));
    }
    QCOMPARE(m_service->serial_port(), port);
    QVERIFY(port->is_open());
    QVERIFY(m_service->is_listener_running());
    QCOMPARE(port->port_name(), m_device->slave_path());
}

void TestSerialService::connect_waits_after_opening() {
    // The wait is real, so this test takes at least two seconds. cleanup() sets the value back to
    // zero.
    PORT_OPEN_SETTLE_MS = 2000;
    QElapsedTimer clock;
    clock.start();
    m_service->connect(m_device->slave_path());
    // connect() itself blocks for the delay; the port counts as connected when it returns.
    QVERIFY(clock.elapsed() >= 2000);
    QVERIFY(m_service->is_connected());
    QCOMPARE(m_logs->count(kCategory, QStringLiteral("Successfully connected to port ") +
                                          m_device->slave_path()),
             1);
}

void TestSerialService::send_writes_one_line_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logged");

    QTest::newRow("probe") << QStringLiteral("HEARTBEAT") << QByteArray("HEARTBEAT\n")
                           << QStringLiteral("HEARTBEAT");
    // An empty text is still a line: a single line feed goes out.
    QTest::newRow("empty text") << QString() << QByteArray("\n") << QString();
    // The literal is split after \xb1 because a hex escape takes in as many hex digits as follow,
    // and the "a" of "al" would become part of it.
    QTest::newRow("non-ascii") << QStringLiteral("Señal €")
                               << QByteArray("Se\xc3\xb1"
                                             "al \xe2\x82\xac\n")
                               << QStringLiteral("Señal €");
    // The service always adds its own line feed, even after one in the text, so two arrive. Only
    // the logged copy is trimmed, hence "A" for " A\n".
    QTest::newRow("trailing line feed kept")
        << QStringLiteral(" A\n") << QByteArray(" A\n\n") << QStringLiteral("A");
}

void TestSerialService::send_writes_one_line() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logged);

    m_service->connect(m_device->slave_path());
    m_service->send_data(text);
    // The bytes cross the terminal and are collected on the far side, so the comparison is retried
    // until they arrive.
    QTRY_COMPARE(m_device->received_bytes(), bytes);
    QCOMPARE(m_logs->messages(kCategory, QtDebugMsg),
             QStringList{QStringLiteral("SERIAL TX -> ") + logged});
}

// Sending and listening throw without a port, but closing does not, so callers may disconnect
// without asking first.
void TestSerialService::operations_without_a_port() {
    try {
        m_service->send_data(QStringLiteral("HEARTBEAT"));
        QFAIL("send_data succeeded");
    } catch (const SerialConnectionError& error) {
        QCOMPARE(error.message(), kNoConnectionToSend);
    }
    try {
        m_service->start_listening();
        QFAIL("start_listening succeeded");
    } catch (const SerialConnectionError& error) {
        QCOMPARE(error.message(),
                 QStringLiteral("No se puede empezar a escuchar, no hay conexión."));
    }
    QVERIFY(!m_service->is_listener_running());
    QVERIFY(!m_service->is_listening());

    // With nothing to close, disconnect logs nothing.
    m_service->disconnect();
    QVERIFY(m_logs->messages(kCategory).isEmpty());

    // stop_listening, by contrast, logs its line even though no thread was running.
    m_service->stop_listening();
    QCOMPARE(m_logs->messages(kCategory),
             QStringList{QStringLiteral("Serial listener thread stopped.")});
}

// --- Receiving --------------------------------------------------------------------------------

void TestSerialService::received_lines_are_framed_data() {
    // Chunks are sent one write each; an empty chunk stands for 1.2 s of silence.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("crlf stripped") << QList<QByteArray>{"hello\r\n"} << QStringList{"hello"};
    QTest::newRow("blank line dropped")
        << QList<QByteArray>{"\n", "after\n"} << QStringList{"after"};
    // Lines are trimmed before the check for emptiness, so blanks and tabs alone are dropped like
    // an empty line.
    QTest::newRow("white space only dropped")
        << QList<QByteArray>{"  \t \r\n", "x\n"} << QStringList{"x"};
    // Only the ends are trimmed: the leading blanks and the tab go, the two blanks between the
    // letters stay.
    QTest::newRow("inner white space kept")
        << QList<QByteArray>{"  a  b\t\r\n"} << QStringList{"a  b"};
    QTest::newRow("two lines in one write")
        << QList<QByteArray>{"button_pressed:1\nbutton_pressed:2\n"}
        << QStringList{"button_pressed:1", "button_pressed:2"};
    // After the silence the reader hands over what it has, so one line of the device arrives as
    // two. Receivers cannot rely on a piece being a complete line.
    QTest::newRow("fragment then silence")
        << QList<QByteArray>{"frag", QByteArray(), "ment\n"} << QStringList{"frag", "ment"};
    QTest::newRow("non-ascii") << QList<QByteArray>{"Se\xc3\xb1"
                                                    "al\n"}
                               << QStringList{QStringLiteral("Señal")};
}

void TestSerialService::received_lines_are_framed() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, lines);

    QStringList received;
    // Records the thread each line was delivered on. The listener reads on its own thread, but
    // receivers must be called on theirs.
    QList<QThread*> threads;
    QObject::connect(m_service.get(), &SerialService::data_received, this,
                     [&](const QString& line) {
                         received.append(line);
                         threads.append(QThread::currentThread());
                     });
    open_and_listen();
    for (const QByteArray& chunk : chunks) {
        // qWait keeps the event loop running, so "frag" can already be delivered during the
        // silence.
        if (chunk.isEmpty())
            QTest::qWait(1200);
        else
            m_device->send_bytes(chunk);
    }
    // The sentinel closes the list: a line that should have been dropped would show up before it
    // and break the comparison.
    m_device->send_line(QStringLiteral("end"));
    lines.append(QStringLiteral("end"));

    QTRY_COMPARE(received, lines);
    // Delivery on the listener's thread would let receivers race with the main thread.
    for (QThread* thread : threads)
        QCOMPARE(thread, QThread::currentThread());
    QCOMPARE(m_logs->count(kCategory, QStringLiteral("SERIAL RX <- end")), 1);
}

void TestSerialService::invalid_utf8_ends_the_listener_data() {
    QTest::addColumn<QByteArray>("bad");
    // The bytes 0xFF and 0xFE never occur in UTF-8.
    QTest::newRow("invalid bytes") << QByteArray("\xff\xfe\n");
    // 0xC3 announces a two-byte character, but the line feed comes instead of its second byte.
    QTest::newRow("cut sequence") << QByteArray("caf\xc3\n");
    // A two-byte spelling of "/", which a strict decoder must refuse because one byte is enough.
    QTest::newRow("overlong form") << QByteArray("\xc0\xaf\n");
    // Three well-formed bytes that encode U+D800, half of a surrogate pair and not a character.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80\n");
}

void TestSerialService::invalid_utf8_ends_the_listener() {
    QFETCH(QByteArray, bad);

    // Both signals write into one list, which makes their relative order testable.
    QStringList events;
    QObject::connect(m_service.get(), &SerialService::data_received, this,
                     [&](const QString& line) { events.append(QStringLiteral("data:") + line); });
    QObject::connect(
        m_service.get(), &SerialService::connection_lost, this,
        [&](const QString& reason) { events.append(QStringLiteral("lost:") + reason); });
    open_and_listen();

    // Lines read before the bad one arrive first, then exactly one loss.
    m_device->send_bytes(QByteArray("one\ntwo\n") + bad + "after\n");
    const QStringList expected = {QStringLiteral("data:one"), QStringLiteral("data:two"),
                                  QStringLiteral("lost:Device disconnected (decode error).")};
    QTRY_COMPARE(events, expected);
    // The loss may be delivered shortly before the thread has fully ended, so its end is polled.
    QTRY_VERIFY(!m_service->is_listener_running());
    // Leaves time for a second loss or a stray line to arrive before the list is compared again.
    QTest::qWait(200);
    QCOMPARE(events, expected);
    // The loss only ends the listening. The port stays open, which is why start_listening works
    // below without a new connect.
    QVERIFY(m_service->is_connected());
    QVERIFY(!m_service->is_listening());
    QCOMPARE(m_logs->messages(kCategory, QtCriticalMsg),
             QStringList{QStringLiteral("Device disconnected (decode error).")});

    // A new start of listening runs a new thread; the line after the bad one was kept.
    m_service->start_listening();
    // The three earlier events plus "after", which must not be lost together with the old thread.
    QTRY_COMPARE(events.size(), 4);
    QCOMPARE(events.last(), QStringLiteral("data:after"));
    QCOMPARE(m_logs->count(kCategory, QStringLiteral("Serial listener thread started.")), 2);
}

void TestSerialService::a_long_multibyte_line_arrives_whole() {
    // 1.2 MB of three-byte characters and no line feed before the end: the serial layer hands
    // the line over in pieces of about 1 MiB, and each must decode as the characters it holds.
    const QString line(400000, QChar(0x20AC));
    const QByteArray bytes = line.toUtf8() + '\n';
    // Serves as the receiver of the connection: it dies with this function, so no late piece can
    // write to the locals captured by reference.
    QObject receiver;
    QString received;
    int pieces = 0;
    QObject::connect(m_service.get(), &SerialService::data_received, &receiver,
                     [&](const QString& piece) {
                         received += piece;
                         ++pieces;
                     });
    QSignalSpy lost(m_service.get(), &SerialService::connection_lost);
    open_and_listen();

    // The first MAX_LINE_BYTES bytes end on the lead byte of a character; the rest follows a
    // moment later, as from a slower link, so the reader reaches its cap right inside that
    // character.
    std::thread sender([this, bytes] {
        m_device->send_bytes(bytes.left(SerialPort::MAX_LINE_BYTES));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m_device->send_bytes(bytes.mid(SerialPort::MAX_LINE_BYTES));
        m_device->send_line(QStringLiteral("end"));
    });
    // Also stops waiting on a loss, since "end" can no longer arrive after one.
    QTRY_VERIFY_WITH_TIMEOUT(received.endsWith(QStringLiteral("end")) || !lost.isEmpty(), 20000);
    if (!lost.isEmpty())
        m_device->close_device(); // nobody reads the rest any more: let the sender go
    // The join has to come after the device was closed in the failure case; a sender stuck in its
    // write would otherwise block here for good.
    sender.join();
    QCOMPARE(lost.count(), 0);
    // Three extra characters for "end". A split character decoded wrongly would change the length
    // or the text.
    QCOMPARE(received.size(), line.size() + 3);
    QCOMPARE(received, line + QStringLiteral("end"));
    // The long line comes in two pieces, the capped one and the rest, and "end" is the third.
    QCOMPARE(pieces, 3);
    QVERIFY(m_service->is_listening());
    QVERIFY(m_service->is_listener_running());
}

void TestSerialService::far_end_closing_reports_one_loss() {
    QSignalSpy lost(m_service.get(), &SerialService::connection_lost);
    open_and_listen();
    // Closing the far end makes the listener's pending read fail, which is the only source of a
    // loss here as nothing is sent.
    m_device->close_device();

    QTRY_COMPARE(lost.size(), 1);
    QCOMPARE(lost.at(0).at(0).toString(), QStringLiteral("Device disconnected or serial error."));
    QTRY_VERIFY(!m_service->is_listener_running());
    // The listener must stop after the first error and not keep retrying and reporting.
    QTest::qWait(200);
    QCOMPARE(lost.size(), 1);
    QVERIFY(m_service->is_connected()); // closing is the receiver's decision
    QCOMPARE(m_logs->messages(kCategory, QtCriticalMsg),
             QStringList{
                 QStringLiteral("Error in listener thread: Device disconnected or serial error.")});
}

// Pausing does not hold lines back for later: the listener keeps reading and throws them away.
void TestSerialService::paused_lines_are_lost() {
    QSignalSpy received(m_service.get(), &SerialService::data_received);
    open_and_listen();
    m_service->pause_listening();
    m_device->send_line(QStringLiteral("lost while paused"));
    // Gives the listener time to read and discard the line. Without the wait it could still be
    // unread when the port is closed.
    QTest::qWait(400);

    // A pause survives a disconnect and the next connect.
    m_service->disconnect();
    m_service->connect(m_device->slave_path());
    m_service->start_listening();
    // The pause belongs to the service and not to one connection or one listener thread.
    QVERIFY(m_service->is_paused());
    m_device->send_line(QStringLiteral("lost after reconnect"));
    QTest::qWait(400);
    QCOMPARE(received.size(), 0);

    m_service->resume_listening();
    m_device->send_line(QStringLiteral("kept"));
    // "kept" must be the first line received, which shows that neither of the earlier two was
    // stored and delivered on resuming.
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("kept"));
    QCOMPARE(m_logs->count(kCategory, QStringLiteral("Serial listener paused.")), 1);
    QCOMPARE(m_logs->count(kCategory, QStringLiteral("Serial listener resumed.")), 1);
}

void TestSerialService::second_start_is_ignored() {
    QSignalSpy received(m_service.get(), &SerialService::data_received);
    open_and_listen();
    // Drops the messages of the first start, so the check below sees only what the second call
    // logs.
    m_logs->clear();
    m_service->start_listening();
    QVERIFY(m_logs->messages(kCategory).isEmpty());
    m_device->send_line(QStringLiteral("once"));
    QTRY_COMPARE(received.size(), 1);
    // A duplicate delivery would arrive a little later, so the count is checked once more after a
    // pause.
    QTest::qWait(100);
    QCOMPARE(received.size(), 1);
}

// --- Failures and threads ---------------------------------------------------------------------

void TestSerialService::write_failure_reports_loss_once() {
    QSignalSpy lost(m_service.get(), &SerialService::connection_lost);
    // No listener is started, so the loss can only come from the failing write.
    m_service->connect(m_device->slave_path());
    m_device->close_device();

    m_service->send_data(QStringLiteral("HEARTBEAT")); // not raised
    QCOMPARE(lost.size(), 1); // emitted in the sending thread, before send_data returned
    QCOMPARE(lost.at(0).at(0).toString(),
             QStringLiteral("Error escribiendo en puerto: Input/output error"));
    // The log and the signal word the failure differently: "en serial" here, "en puerto" in the
    // reason given to receivers.
    QCOMPARE(m_logs->messages(kCategory, QtCriticalMsg),
             QStringList{QStringLiteral("Error escribiendo en serial: Input/output error")});
    // The TX line is written only for data that went out, so a failed send must not leave one.
    QVERIFY(m_logs->messages(kCategory, QtDebugMsg).isEmpty());
    QVERIFY(m_service->is_connected());
}

void TestSerialService::loss_receiver_may_send_and_disconnect() {
    // As the connection controller does: the receiver runs inside send_data on this thread and
    // closes the port. It must find the write lock free.
    int calls = 0;
    QStringList send_errors;
    QObject::connect(m_service.get(), &SerialService::connection_lost, this, [&] {
        if (++calls > 1)
            return;
        try {
            // Does not throw: the dead port is still registered, so this failure is reported by
            // signal as well. An exception here would add an entry to send_errors.
            m_service->send_data(QStringLiteral("one more"));
        } catch (const SerialConnectionError& error) {
            send_errors.append(error.message());
        }
        m_service->disconnect();
        try {
            // Now the port is gone, so this send must throw. It accounts for the single expected
            // error.
            m_service->send_data(QStringLiteral("after disconnect"));
        } catch (const SerialConnectionError& error) {
            send_errors.append(error.message());
        }
    });
    open_and_listen();
    m_device->close_device();
    // Returns normally although the port was closed by the handler during the call.
    m_service->send_data(QStringLiteral("HEARTBEAT"));

    QVERIFY(!m_service->is_connected());
    QCOMPARE(send_errors, QStringList{kNoConnectionToSend});
    QCOMPARE(m_logs->count(kCategory, QStringLiteral("Disconnected from serial port.")), 1);
    // disconnect() must also have ended the listener, even though it was called from inside a
    // signal.
    QVERIFY(!m_service->is_listener_running());
}

void TestSerialService::concurrent_writers_never_interleave() {
    constexpr int kLines = 200;
    constexpr int kPadding = 2000; // far beyond what one write() on a terminal takes at once
    m_service->connect(m_device->slave_path());

    auto writer = [this](QChar tag) {
        // Each line carries its writer's letter, a running number and 2000 copies of the letter,
        // as in "A-0-AAAA...", so foreign bytes inside it are easy to find.
        for (int i = 0; i < kLines; ++i)
            m_service->send_data(QStringLiteral("%1-%2-").arg(tag).arg(i) + QString(kPadding, tag));
    };
    std::thread a(writer, QLatin1Char('A'));
    std::thread b(writer, QLatin1Char('B'));
    a.join();
    b.join();

    // Two writers with 200 lines each give 400. The long limit allows for the volume, about 800
    // kB.
    QTRY_COMPARE_WITH_TIMEOUT(m_device->received_lines().size(), 2 * kLines, 20000);
    const QRegularExpression form(QStringLiteral("^([AB])-(\\d+)-([AB]{%1})$").arg(kPadding));
    // Next number expected from each writer. The writers may alternate in any order, but the lines
    // of one must stay in sequence.
    QHash<QString, int> next = {{QStringLiteral("A"), 0}, {QStringLiteral("B"), 0}};
    for (const QString& line : m_device->received_lines()) {
        const QRegularExpressionMatch match = form.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line.left(80)));
        const QString tag = match.captured(1);
        // The pattern accepts a mixture of both letters in the padding, so this comparison is what
        // excludes it.
        QCOMPARE(match.captured(3), QString(kPadding, tag.at(0)));
        // Compares with the current number and then advances it, so a lost, repeated or swapped
        // line fails.
        QCOMPARE(match.captured(2).toInt(), next[tag]++);
    }
}

void TestSerialService::disconnect_during_a_blocked_read() {
    QSignalSpy lost(m_service.get(), &SerialService::connection_lost);
    open_and_listen();
    QTest::qWait(100); // the listener is inside its read: the device sends nothing

    // From a worker thread, as the connection worker does.
    std::thread worker([this] { m_service->disconnect(); });
    // Returning from the join already shows that disconnect can interrupt a read that would get no
    // data.
    worker.join();
    QVERIFY(!m_service->is_connected());
    QVERIFY(!m_service->is_listener_running());
    QVERIFY(!m_service->serial_port());
    // Runs the event loop, so that a loss queued by the ending listener would still be counted
    // below.
    QTest::qWait(100);
    QCOMPARE(lost.size(), 0);
    QCOMPARE(m_logs->count(kCategory, QStringLiteral("Disconnected from serial port.")), 1);
}

void TestSerialService::disconnect_is_idempotent_under_concurrency() {
    QSignalSpy lost(m_service.get(), &SerialService::connection_lost);
    open_and_listen();

    // The device stops reading, so this line blocks inside the port's write.
    m_device->set_reading_paused(true);
    // Written by the writer thread and read only after its join, so no lock is needed.
    QString writer_result;
    std::thread writer([&] {
        try {
            // 1 << 20 is 1,048,576 characters, far more than the stalled terminal accepts, so the
            // call cannot finish by itself.
            m_service->send_data(QString(1 << 20, QLatin1Char('x')));
            writer_result = QStringLiteral("sent");
        } catch (const SerialConnectionError& error) {
            writer_result = error.message();
        }
    });
    // Gives the writer time to get stuck in its write before the disconnects begin.
    QTest::qWait(200);

    // Three threads close the same connection at once, while a fourth is inside the write. None
    // may wait for the writer forever.
    std::thread first([this] { m_service->disconnect(); });
    std::thread second([this] { m_service->disconnect(); });
    m_service->disconnect();
    first.join();
    second.join();
    writer.join();

    // The interrupted send reports a missing connection and not a write error, because the port
    // was closed on purpose.
    QCOMPARE(writer_result, kNoConnectionToSend);
    QVERIFY(!m_service->is_connected());
    // Only one of the three calls does the closing and logs it; the others return quietly.
    QCOMPARE(m_logs->count(kCategory, QStringLiteral("Disconnected from serial port.")), 1);
    QTest::qWait(100);
    QCOMPARE(lost.size(), 0); // a disconnect that was asked for is no lost link
}

void TestSerialService::reconnects_while_the_device_streams() {
    // The device streams bytes without a line feed, so the listener is always inside a read
    // when the port is closed; each run must leave the old port alone.
    std::atomic<bool> streaming{true};
    std::thread stream([&] {
        while (streaming.load()) {
            // 64 bytes each millisecond with no line feed: the reader keeps receiving data but
            // never completes a line.
            m_device->send_bytes(QByteArray(64, 'z'));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QSignalSpy lost(m_service.get(), &SerialService::connection_lost);
    for (int round = 0; round < 15; ++round) {
        // connect() refuses while an old connection exists, so each round also proves that the
        // previous disconnect finished its work.
        open_and_listen();
        QTest::qWait(20);
        m_service->disconnect();
        // The thread must be gone when disconnect returns, or the next round would have two
        // listeners.
        QVERIFY(!m_service->is_listener_running());
    }
    // The stream may be waiting for room in the terminal: let a listener drain it.
    QSignalSpy received(m_service.get(), &SerialService::data_received);
    streaming.store(false);
    open_and_listen();
    // The listener has to be running before this join: the stream could be stuck in a write that
    // ends only once someone reads.
    stream.join();
    m_device->send_line(QStringLiteral("still works"));
    QTRY_VERIFY(!received.isEmpty());
    // Leftover "z" bytes without a line feed may precede the text in the same line, so only its
    // end is compared.
    QVERIFY(received.last().at(0).toString().endsWith(QLatin1String("still works")));
    QCOMPARE(lost.size(), 0);
}

void TestSerialService::destroying_a_listening_service_ends_its_thread() {
    open_and_listen();
    // A second owner keeps the port object alive after the service is gone, which makes its state
    // readable.
    const std::shared_ptr<SerialPort> port = m_service->serial_port();
    // No disconnect comes first: the destructor itself has to end the listener and close the port.
    // A thread it failed to end would hang the test here or keep the port open.
    m_service.reset();
    QVERIFY(!port->is_open());
}

QTEST_GUILESS_MAIN(TestSerialService)
#include "tst_serial_service.moc"
