#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// What the benchmark programs share: their statistics and their printing, the keypad's wire
// time, and lines written at a steady pace with the time each one left.
namespace bench {

using Clock = std::chrono::steady_clock;

// The value at rank p percent of the sorted values (100 gives the largest); 0 when there are
// none.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p / 100.0 * double(values.size())));
    return values[index];
}

// The milliseconds from one moment to a later one.
inline double elapsed_ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// "median ... ms   p99 ... ms   max ... ms" of the delays, on a line of its own after indent.
inline void print_latencies(const char* indent, const std::vector<double>& ms) {
    std::printf("%smedian %8.3f ms   p99 %8.3f ms   max %8.3f ms\n", indent, percentile(ms, 50),
                percentile(ms, 99), percentile(ms, 100));
}

constexpr double kBaud = 9600.0;
constexpr double kBitsPerByte = 10.0; // start bit, 8 data bits, stop bit

// How long `bytes` bytes take on the keypad's wire.
inline double wire_ms(qsizetype bytes) {
    return double(bytes) * kBitsPerByte / kBaud * 1000.0;
}

// Only warnings and errors from here on: the debug and info lines would otherwise be measured
// too.
inline void keep_only_warnings() {
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.*.debug=false\n"
                                                    "velmora.*.info=false"));
}

// The send times of the lines on their way, oldest first, shared by the thread that writes them
// and the one that sees them arrive.
class SendTimes {
public:
    void note_sent() {
        std::lock_guard lock(m_mutex);
        m_sent.push_back(Clock::now());
    }
    // Takes off the send time of the oldest line on its way; none when no line is.
    std::optional<Clock::time_point> take_oldest() {
        std::lock_guard lock(m_mutex);
        if (m_sent.empty())
            return std::nullopt;
        const Clock::time_point at = m_sent.front();
        m_sent.pop_front();
        return at;
    }

private:
    std::mutex m_mutex;
    std::deque<Clock::time_point> m_sent;
};

// Writes `count` lines through send(), one every `period` from `first` (back to back when it is
// zero), noting each one's send time just before it goes.
template <typename Send>
void send_paced(int count, Clock::time_point first, Clock::duration period, SendTimes& times,
                Send send) {
    for (int i = 0; i < count; ++i) {
        if (period.count() > 0)
            std::this_thread::sleep_until(first + i * period);
        times.note_sent();
        send();
    }
}

// Window benchmarks run on the offscreen platform unless a display or QT_QPA_PLATFORM says
// otherwise. Called before the application object is made.
inline void default_to_offscreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The command line of a benchmark with one whole-number option: its value, at least 1.
inline int parse_count_argument(const QCoreApplication& app, const QString& option,
                                const QString& description, const QString& default_value) {
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption count_option(option, description, QStringLiteral("N"), default_value);
    parser.addOption(count_option);
    parser.process(app);
    return std::max(1, parser.value(count_option).toInt());
}

// The command line of a benchmark that starts itself again as the measured child: one whole-number
// option (at least 1) and the internal "--child folder". Names the application as the entry
// point does, so the child finds its settings where the application would.
struct ChildBenchArguments {
    int count = 1;
    std::optional<QString> child_folder;
};

inline ChildBenchArguments parse_child_bench_arguments(const QCoreApplication& app,
                                                       const QString& option,
                                                       const QString& description,
                                                       const QString& default_value,
                                                       const QString& child_description) {
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora Companion"));
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption count_option(option, description, QStringLiteral("N"), default_value);
    QCommandLineOption child_option(QStringLiteral("child"), child_description,
                                    QStringLiteral("folder"));
    parser.addOption(count_option);
    parser.addOption(child_option);
    parser.process(app);
    ChildBenchArguments arguments;
    arguments.count = std::max(1, parser.value(count_option).toInt());
    if (parser.isSet(child_option))
        arguments.child_folder = parser.value(child_option);
    return arguments;
}

// The yardstick program built beside the benchmarks (bench/bare_window.cpp).
inline QString bare_window_program(const QString& bench_dir) {
    return bench_dir + QStringLiteral("/bench_bare_window");
}

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when missing.
inline long status_kb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// What a child says once its window is shown: "ready <VmHWM kB> <VmRSS kB>".
inline void print_ready() {
    std::printf("ready %ld %ld\n", status_kb("VmHWM"), status_kb("VmRSS"));
    std::fflush(stdout);
}

struct Ready {
    double ms = -1; // from the start of the process to its "ready" line
    double peak_kb = 0;
    double rss_kb = 0;
};

// Starts `program` and waits for its "ready" line (the child's other output comes first and is
// skipped). Nothing when the child ends or stays silent for 20 s before that.
inline std::optional<Ready> start_until_ready(QProcess& child, const QString& program,
                                              const QStringList& arguments) {
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(program, arguments);
    QByteArray out;
    for (;;) {
        if (!child.waitForReadyRead(20000) && child.state() == QProcess::NotRunning)
            return std::nullopt;
        out += child.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            if (fields.size() == 3 && fields[0] == "ready")
                return Ready{double(timer.nsecsElapsed()) / 1e6, fields[1].toDouble(),
                             fields[2].toDouble()};
        }
        if (timer.elapsed() > 20000)
            return std::nullopt;
    }
}

} // namespace bench
