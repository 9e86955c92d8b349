// The POSIX serial port over a pseudo-terminal: line reads, the silence time-out, writes that
// do not fit the terminal's buffer, and closing while another thread is inside the port.

#include "platform/serial_port.h"
#include "platform/serial_port_error.h"
#include "platform/serial_port_factory.h"
#include "support/scripted_device.h"

#include <QTest>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int kTimeoutMs = 300;

// Runs `work` on a thread of its own and hands back what it returned or raised.
template <typename Work> auto run_async(Work work) {
    return std::async(std::launch::async, std::move(work));
}

// How a write ended: "written", "closed" (the port was closed under it) or the error's text.
QString write_outcome(SerialPort& port, const QByteArray& data) {
    try {
        port.write(data);
        return QStringLiteral("written");
    } catch (const SerialPortClosedError&) {
        return QStringLiteral("closed");
    } catch (const SerialPortError& error) {
        return error.message();
    }
}

} // namespace

class TestPosixSerialPort : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_device = std::make_unique<ScriptedDevice>(ScriptedDevice::Mode::Silent);
        m_port = open_serial_port(m_device->slave_path(), 9600, kTimeoutMs);
    }
    void cleanup() {
        m_port.reset();
        m_device.reset();
    }

    void read_line_results();
    void read_line_results_data();
    void silence_restarts_with_every_byte();
    void a_line_without_end_is_read_in_bounded_pieces();
    void a_piece_cut_at_the_cap_ends_at_a_character();
    void a_piece_cut_at_the_cap_ends_at_a_character_data();
    void interrupt_returns_at_once_and_keeps_bytes();
    void close_wakes_a_blocked_reader();
    void close_wakes_a_blocked_writer();
    void writes_to_a_stalled_device_give_up();
    void hang_up_raises_port_error();
    void long_write_arrives_whole();
    void open_failures();
    void open_failures_data();

private:
    std::unique_ptr<ScriptedDevice> m_device;
    std::unique_ptr<SerialPort> m_port;
};

void TestPosixSerialPort::read_line_results_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QList<QByteArray>>("reads");

    QTest::newRow("one line") << QByteArray("abc\n") << QList<QByteArray>{"abc\n"};
    QTest::newRow("line feed kept after carriage return")
        << QByteArray("abc\r\n") << QList<QByteArray>{"abc\r\n"};
    QTest::newRow("two lines in one write")
        << QByteArray("one\ntwo\n") << QList<QByteArray>{"one\n", "two\n"};
    QTest::newRow("fragment then silence") << QByteArray("frag") << QList<QByteArray>{"frag"};
    QTest::newRow("line then fragment")
        << QByteArray("line\nfrag") << QList<QByteArray>{"line\n", "frag"};
    QTest::newRow("nothing") << QByteArray() << QList<QByteArray>{QByteArray()};
}

void TestPosixSerialPort::read_line_results() {
    QFETCH(QByteArray, sent);
    QFETCH(QList<QByteArray>, reads);

    if (!sent.isEmpty())
        m_device->send_bytes(sent);
    for (const QByteArray& expected : reads)
        QCOMPARE(m_port->read_line(), expected);
}

void TestPosixSerialPort::silence_restarts_with_every_byte() {
    // Bytes keep coming more often than the time-out: one read gathers them all.
    auto sender = run_async([this] {
        for (int i = 0; i < 5; ++i) {
            m_device->send_bytes(QByteArray(1, char('a' + i)));
            std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs / 3));
        }
    });
    QCOMPARE(m_port->read_line(), QByteArray("abcde"));
    sender.get();
}

void TestPosixSerialPort::a_line_without_end_is_read_in_bounded_pieces() {
    // A device that streams without ever sending a line feed and without a pause.
    const qsizetype total = 3 * SerialPort::MAX_LINE_BYTES;
    auto sender = run_async([this, total] { m_device->send_bytes(QByteArray(total, 'x')); });
    qsizetype read = 0;
    while (read < total) {
        const QByteArray piece = m_port->read_line();
        QVERIFY(!piece.isEmpty());
        QVERIFY(piece.size() <= SerialPort::MAX_LINE_BYTES + 4096);
        read += piece.size();
    }
    QCOMPARE(read, total);
    sender.get();
}

void TestPosixSerialPort::a_piece_cut_at_the_cap_ends_at_a_character_data() {
    // The device sends MAX_LINE_BYTES - short_of_cap bytes of 'x', then each of `then` in a write
    // of its own, a moment apart, so that the cap is reached exactly on the first of them.
    QTest::addColumn<int>("short_of_cap");
    QTest::addColumn<QList<QByteArray>>("then");
    QTest::addColumn<QByteArray>("first_ends_with");
    QTest::addColumn<QByteArray>("second");

    QTest::newRow("two-byte character cut after its lead")
        << 1 << QList<QByteArray>{"\xc3", "\xa9\n"} << QByteArray() << QByteArray("\xc3\xa9\n");
    QTest::newRow("three-byte character cut after two")
        << 1 << QList<QByteArray>{"\xe2\x82", "\xac\n"} << QByteArray()
        << QByteArray("\xe2\x82\xac\n");
    QTest::newRow("four-byte character cut after three")
        << 2 << QList<QByteArray>{"\xf0\x9f\x98", "\x80\n"} << QByteArray()
        << QByteArray("\xf0\x9f\x98\x80\n");
    QTest::newRow("whole character at the cap") << 1 << QList<QByteArray>{"\xe2\x82\xac", "y\n"}
                                                << QByteArray("\xe2\x82\xac") << QByteArray("y\n");
    // No text can continue an overlong form: it stays where it is, and the piece fails to
    // decode as it would have uncut.
    QTest::newRow("invalid sequence is not carried")
        << 1 << QList<QByteArray>{"\xe0\x80", "\x80\n"} << QByteArray("\xe0\x80")
        << QByteArray("\x80\n");
}

void TestPosixSerialPort::a_piece_cut_at_the_cap_ends_at_a_character() {
    QFETCH(int, short_of_cap);
    QFETCH(QList<QByteArray>, then);
    QFETCH(QByteArray, first_ends_with);
    QFETCH(QByteArray, second);

    const QByteArray fill(SerialPort::MAX_LINE_BYTES - short_of_cap, 'x');
    auto sender = run_async([this, fill, then] {
        m_device->send_bytes(fill);
        for (const QByteArray& bytes : then) {
            // Well within the read time-out, so the read goes on gathering.
            std::this_thread::sleep_for(std::chrono::milliseconds(kTimeoutMs / 3));
            m_device->send_bytes(bytes);
        }
    });
    const QByteArray first = m_port->read_line();
    const QByteArray next = m_port->read_line();
    sender.get();
    QCOMPARE(first.size(), fill.size() + first_ends_with.size());
    QVERIFY(first.startsWith(fill));
    QCOMPARE(first.mid(fill.size()), first_ends_with);
    QCOMPARE(next, second);
}

void TestPosixSerialPort::interrupt_returns_at_once_and_keeps_bytes() {
    m_port = open_serial_port(m_device->slave_path(), 9600, 30000);
    m_device->send_bytes("par");
    auto reader = run_async([this] { return m_port->read_line(); });
    QVERIFY(reader.wait_for(200ms) == std::future_status::timeout);
    m_port->interrupt_read();
    QVERIFY(reader.wait_for(5s) == std::future_status::ready);
    QCOMPARE(reader.get(), QByteArray());

    m_device->send_bytes("tial\n");
    QCOMPARE(m_port->read_line(), QByteArray("partial\n"));
}

void TestPosixSerialPort::close_wakes_a_blocked_reader() {
    m_port = open_serial_port(m_device->slave_path(), 9600, 30000);
    auto reader = run_async([this]() -> QString {
        try {
            m_port->read_line();
            return QStringLiteral("returned");
        } catch (const SerialPortClosedError&) {
            return QStringLiteral("closed");
        } catch (const SerialPortError& error) {
            return error.message();
        }
    });
    QVERIFY(reader.wait_for(200ms) == std::future_status::timeout);
    m_port->close();
    QVERIFY(reader.wait_for(5s) == std::future_status::ready);
    QCOMPARE(reader.get(), QStringLiteral("closed"));

    QVERIFY(!m_port->is_open());
    m_port->close(); // a second close is harmless
    QVERIFY_THROWS_EXCEPTION(SerialPortClosedError, m_port->read_line());
    QVERIFY_THROWS_EXCEPTION(SerialPortClosedError, m_port->write("x\n"));
}

void TestPosixSerialPort::close_wakes_a_blocked_writer() {
    // The device stops reading: the terminal's buffers fill and the write cannot finish.
    m_device->set_reading_paused(true);
    const QByteArray big(1 << 20, 'w');
    auto writer = run_async([this, &big] { return write_outcome(*m_port, big); });
    QVERIFY(writer.wait_for(300ms) == std::future_status::timeout);

    // Two threads close at once; both return once the port is released.
    auto other_close = run_async([this] { m_port->close(); });
    m_port->close();
    other_close.get();
    QVERIFY(writer.wait_for(5s) == std::future_status::ready);
    QCOMPARE(writer.get(), QStringLiteral("closed"));
}

void TestPosixSerialPort::writes_to_a_stalled_device_give_up() {
    m_port = open_serial_port(m_device->slave_path(), 9600, kTimeoutMs, kTimeoutMs);
    m_device->set_reading_paused(true);
    auto write_result = [this](const QByteArray& data) { return write_outcome(*m_port, data); };

    // Lines go out until the terminal's buffers are full; the one that cannot gives up.
    QString result;
    for (int i = 0; i < 100000 && result.isEmpty(); ++i) {
        if (const QString r = write_result(QByteArray(63, 'l') + '\n'); r != "written")
            result = r;
    }
    QCOMPARE(result, QStringLiteral("Write timeout"));
    QVERIFY(m_port->is_open());

    // A line that waits behind another thread's write that cannot finish gives up as well.
    auto stuck = run_async([&] { return write_result(QByteArray(1 << 20, 'w')); });
    QVERIFY(stuck.wait_for(100ms) == std::future_status::timeout);
    QCOMPARE(write_result("HEARTBEAT\n"), QStringLiteral("Write timeout"));

    m_port->close();
    QVERIFY(stuck.wait_for(5s) == std::future_status::ready);
    QCOMPARE(stuck.get(), QStringLiteral("closed"));
}

void TestPosixSerialPort::hang_up_raises_port_error() {
    m_port = open_serial_port(m_device->slave_path(), 9600, 30000);
    auto reader = run_async([this]() -> int {
        try {
            m_port->read_line();
            return 0;
        } catch (const SerialPortClosedError&) {
            return 1;
        } catch (const SerialPortError&) {
            return 2;
        }
    });
    QVERIFY(reader.wait_for(200ms) == std::future_status::timeout);
    m_device->close_device();
    QVERIFY(reader.wait_for(5s) == std::future_status::ready);
    QCOMPARE(reader.get(), 2);

    // The port is still open from our side; writing to a hung-up terminal fails as a port error.
    QVERIFY(m_port->is_open());
    try {
        m_port->write("x\n");
        QFAIL("write to a hung-up terminal succeeded");
    } catch (const SerialPortClosedError&) {
        QFAIL("a hang-up must not look like our own close");
    } catch (const SerialPortError& error) {
        QVERIFY(!error.message().isEmpty());
    }
}

void TestPosixSerialPort::long_write_arrives_whole() {
    // Far more than the terminal buffers: the write is continued after every partial write.
    QByteArray data;
    for (int i = 0; i < 20000; ++i)
        data += QByteArray::number(i) + ',';
    data += '\n';
    m_port->write(data);
    QTRY_COMPARE_WITH_TIMEOUT(m_device->received_bytes().size(), data.size(), 10000);
    QCOMPARE(m_device->received_bytes(), data);
}

void TestPosixSerialPort::open_failures_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing device")
        << QStringLiteral("/dev/velmora-missing") << 9600
        << QStringLiteral("could not open port /dev/velmora-missing: No such file or directory");
    QTest::newRow("not a terminal")
        << QStringLiteral("/dev/null") << 9600
        << QStringLiteral("could not configure port /dev/null: Inappropriate ioctl for device");
    QTest::newRow("unsupported baud rate")
        << QString() << 12345 << QStringLiteral("Unsupported baud rate: 12345");
}

void TestPosixSerialPort::open_failures() {
    QFETCH(QString, device);
    QFETCH(int, baud);
    QFETCH(QString, message);
    if (device.isEmpty())
        device = m_device->slave_path();
    try {
        open_serial_port(device, baud, kTimeoutMs);
        QFAIL("opening succeeded");
    } catch (const SerialPortError& error) {
        QCOMPARE(error.message(), message);
    }
}

QTEST_GUILESS_MAIN(TestPosixSerialPort)
#include "tst_posix_serial_port.moc"
