// How much time the serial service adds between the keypad writing a line and data_received on
// the GUI thread, measured over a pseudo-terminal with the scripted device, and the line rate the
// listener sustains. Both are printed beside what the wire itself takes at 9600 baud.
//
//   bench_serial_latency [--lines N] [--log]
//
// --log keeps the service's debug lines ("SERIAL RX <- ...") switched on; they go to standard
// error, so redirect it (2>/dev/null) to measure their formatting cost without a terminal's.

#include "bench_support.h"
#include "platform/serial_port.h"
#include "platform/serial_port_factory.h"
#include "services/serial_service.h"
#include "support/scripted_device.h"
#include "utils/constants.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using bench::Clock;

const QString kLine = QStringLiteral("button_pressed:4");

// Sends `count` lines from its own thread, one every `period` (or back to back when zero), and
// collects the delay of each data_received on the GUI thread. Returns once all have arrived.
struct Run {
    std::vector<double> latencies_ms;
    double seconds = 0.0;
};

Run measure(SerialService& service, ScriptedDevice& device, int count,
            std::chrono::microseconds period) {
    bench::SendTimes sent;
    Run run;
    run.latencies_ms.reserve(size_t(count));
    Clock::time_point first_send;
    Clock::time_point last_receive;

    QEventLoop loop;
    auto connection =
        QObject::connect(&service, &SerialService::data_received, &loop, [&](const QString& line) {
            const Clock::time_point now = Clock::now();
            if (line != kLine)
                return;
            const std::optional<Clock::time_point> at = sent.take_oldest();
            if (!at)
                return;
            run.latencies_ms.push_back(bench::elapsed_ms(*at, now));
            last_receive = now;
            if (int(run.latencies_ms.size()) == count)
                loop.quit();
        });

    first_send = Clock::now();
    std::thread sender([&] {
        bench::send_paced(count, first_send, period, sent, [&] { device.send_line(kLine); });
    });
    loop.exec();
    sender.join();
    QObject::disconnect(connection);
    run.seconds = std::chrono::duration<double>(last_receive - first_send).count();
    return run;
}

// The same paced lines read by the bare platform port on a plain thread: what the terminal and
// the port cost without the service's decoding, queued call and event loop.
std::vector<double> measure_port_only(int count, std::chrono::microseconds period) {
    ScriptedDevice device(ScriptedDevice::Mode::Silent);
    std::unique_ptr<SerialPort> port =
        open_serial_port(device.slave_path(), 9600, SerialService::READ_TIMEOUT_MS);
    bench::SendTimes sent;
    std::vector<double> latencies;
    latencies.reserve(size_t(count));
    std::thread reader([&] {
        while (int(latencies.size()) < count) {
            const QByteArray line = port->read_line();
            const Clock::time_point now = Clock::now();
            if (line.isEmpty())
                continue;
            if (const std::optional<Clock::time_point> at = sent.take_oldest())
                latencies.push_back(bench::elapsed_ms(*at, now));
        }
    });
    bench::send_paced(count, Clock::now(), period, sent, [&] { device.send_line(kLine); });
    reader.join();
    return latencies;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption lines_option(QStringLiteral("lines"),
                                    QStringLiteral("Lines per measurement (default 1000)."),
                                    QStringLiteral("N"), QStringLiteral("1000"));
    QCommandLineOption log_option(QStringLiteral("log"),
                                  QStringLiteral("Keep the serial debug log switched on."));
    parser.addOption(lines_option);
    parser.addOption(log_option);
    parser.process(app);
    const int count = std::max(10, parser.value(lines_option).toInt());
    if (!parser.isSet(log_option))
        bench::keep_only_warnings();
    PORT_OPEN_SETTLE_MS = 0; // nothing on a pseudo-terminal needs to reset

    ScriptedDevice device(ScriptedDevice::Mode::Silent);
    SerialService service;
    service.connect(device.slave_path());
    service.start_listening();

    const qsizetype line_bytes = kLine.toUtf8().size() + 1;
    const double wire = bench::wire_ms(line_bytes);

    // Latency: lines paced at the wire's own rate, as a real board at 9600 baud delivers them.
    const auto period = std::chrono::microseconds(qint64(wire * 1000.0) + 1);
    const Run paced = measure(service, device, count, period);

    // Rate: lines written back to back, far faster than any wire; the listener's pause after
    // every line bounds what it hands over.
    const Run flood = measure(service, device, count, std::chrono::microseconds(0));
    const std::vector<double> port_only = measure_port_only(count, period);

    std::printf("serial latency over a pseudo-terminal, %d lines of \"%s\\n\" (%lld bytes)%s\n",
                count, qPrintable(kLine), static_cast<long long>(line_bytes),
                parser.isSet(log_option) ? ", debug log on" : "");
    std::printf("  wire time at 9600 baud:      %8.3f ms per line (%.1f lines/s)\n", wire,
                1000.0 / wire);
    std::printf("  device write -> data_received (lines paced at the wire rate):\n");
    bench::print_latencies("    ", paced.latencies_ms);
    std::printf("  the same read by the bare port on a plain thread (terminal and port only):\n");
    bench::print_latencies("    ", port_only);
    std::printf("  sustained rate, lines written back to back: %.1f lines/s (%.2f ms per line)\n",
                double(count) / flood.seconds, flood.seconds * 1000.0 / double(count));

    service.disconnect();
    return 0;
}
