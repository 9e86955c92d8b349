// Cost of one listing of the system's serial ports, as the device watcher makes it every second,
// beside Qt's own listing (QSerialPortInfo::availablePorts(), a udev walk of every tty) timed in
// the same run on the same machine.
//
//   bench_port_listing [--runs N]

#include "bench_support.h"
#include "platform/serial_port_listing.h"

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <cstdio>
#include <vector>

namespace {

template <typename List> std::vector<double> time_listings(int runs, List list) {
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const bench::Clock::time_point start = bench::Clock::now();
        list();
        ms.push_back(bench::elapsed_ms(start, bench::Clock::now()));
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = bench::parse_count_argument(
        app, QStringLiteral("runs"), QStringLiteral("Listings of each kind (default 200)."),
        QStringLiteral("200"));

    const QList<SerialPortEntry> ports = list_serial_ports();
    std::printf("serial port listing, %d runs each, %lld ports listed:\n", runs,
                static_cast<long long>(ports.size()));
    for (const SerialPortEntry& port : ports)
        std::printf("  %s  %s\n", qPrintable(port.device), qPrintable(port.hwid));
    std::printf("list_serial_ports()                (goal < 1 ms)\n");
    bench::print_latencies("  ", time_listings(runs, [] { return list_serial_ports(); }));
    std::printf("QSerialPortInfo::availablePorts()  (baseline)\n");
    bench::print_latencies("  ",
                           time_listings(runs, [] { return QSerialPortInfo::availablePorts(); }));
    return 0;
}
