#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// A keypad on the master side of a pseudo-terminal pair, for tests and benchmarks.
//
// The code under test opens slave_path() as if it were the board's serial port. The device reads
// the master side on a thread of its own, so it answers while the test's GUI thread is busy or
// blocked, and never blocks the event loop itself. It records every line it receives and answers
// like one of the firmwares:
//
//   Pro        "HEARTBEAT"    -> "ACK_HEARTBEAT"
//              "GET_MACROS"   -> the macros reply (set_macros_reply), one line per write
//              "SPACE:n", "SET_MACRO:...", "DEL_MACRO:..." are taken without an answer
//   Community  "PING_VELMORA" -> "VELMORA_V1_OK " + community version; silent to "HEARTBEAT"
//   Silent     answers nothing
//
// set_reply_function() overrides the firmware line by line. Every line the device sends goes out
// in one write of its bytes plus "\n". close_device() closes the master side, which the host sees
// as an unplugged board.
//
// Typical use:
//     ScriptedDevice device(ScriptedDevice::Mode::Pro);
//     service.connect(device.slave_path());
//     service.start_listening();
//     service.send_data("HEARTBEAT");
//     QVERIFY(device.wait_for_line("HEARTBEAT"));
//     device.press_button(4);                     // host receives "button_pressed:4"
//     QTRY_COMPARE(device.count_received("SPACE:2"), 1);
//
// All public operations are thread-safe.
class ScriptedDevice : public QObject {
    Q_OBJECT
public:
    enum class Mode { Pro, Community, Silent };

    // Called on the device's reader thread for every received line (without its line feed).
    // A value (even an empty list) replaces the firmware's answer: each text is sent as one
    // line. std::nullopt leaves the line to the firmware of the current mode.
    using ReplyFunction = std::function<std::optional<QStringList>(const QString& line)>;

    explicit ScriptedDevice(Mode mode = Mode::Pro, QObject* parent = nullptr);
    ~ScriptedDevice() override;

    // Path of the slave side, e.g. "/dev/pts/7": what the host opens.
    QString slave_path() const { return m_slave_path; }

    Mode mode() const { return m_mode.load(); }
    void set_mode(Mode mode) { m_mode.store(mode); }

    // The text after "VELMORA_V1_OK " in the Community answer (default "1.0.0").
    void set_community_version(const QString& version);
    void set_reply_function(ReplyFunction reply);
    // The Pro answer to "GET_MACROS"; by default "BEGIN_MACRO_JSON", "{}", "END_MACRO_JSON".
    void set_macros_reply(std::function<QStringList()> reply);

    // Sends `text` + "\n" (UTF-8) in one write.
    void send_line(const QString& text);
    // Sends exactly these bytes in one write (fragments, invalid UTF-8, several lines at once).
    void send_bytes(const QByteArray& bytes);
    // A press as the current firmware reports it: Pro "button_pressed:<n>" (grid position,
    // 9 and 10 for the navigation buttons), Community "button_<n>" (global button id).
    void press_button(int n);

    // While paused the device stops reading, so the host's writes back up and block.
    void set_reading_paused(bool paused);

    // How many descriptors of this process have the slave side open, the device's own one
    // included: 1 once the host has released its port.
    int open_slave_descriptors() const;

    // Every line received since the start or the last clear_received(), in order, without the
    // line feed (a carriage return the host sent would stay).
    QStringList received_lines() const;
    // The raw bytes received, in order.
    QByteArray received_bytes() const;
    int count_received(const QString& line) const;
    bool has_received(const QString& line) const { return count_received(line) > 0; }
    void clear_received();

    // Waits, processing the calling thread's events, until a received line satisfies
    // `predicate` (lines already received count). Returns that line, or nothing on time-out.
    std::optional<QString> wait_for_line(const std::function<bool(const QString&)>& predicate,
                                         int timeout_ms = 5000);
    bool wait_for_line(const QString& exact, int timeout_ms = 5000);

    // The last active space the host announced with "SPACE:n", or -1.
    int space() const { return m_space.load(); }

    // Closes the master side: the host's port sees a hang-up. Later sends are ignored.
    void close_device();
    bool is_open() const { return m_master.load() >= 0; }

Q_SIGNALS:
    // One received line, emitted on the thread the device lives in (queued from the reader).
    void line_received(const QString& line);

private Q_SLOTS:
    void _emit_received();

private:
    void reader_loop();
    void handle_line(const QString& line);
    void write_all(const QByteArray& bytes);
    QStringList firmware_reply(const QString& line);

    QString m_slave_path;
    std::atomic<int> m_master{-1};
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<Mode> m_mode;
    std::atomic<int> m_space{-1};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_reading_paused{false};

    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_received_changed;
    QStringList m_lines;
    QByteArray m_bytes;
    QByteArray m_partial;
    QStringList m_to_emit; // received lines whose line_received is still to be emitted
    QString m_community_version = QStringLiteral("1.0.0");
    ReplyFunction m_reply;
    std::function<QStringList()> m_macros_reply;

    std::mutex m_write_mutex;
    std::mutex m_close_mutex;
    std::thread m_reader;
};
