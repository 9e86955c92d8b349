// The whole road of a button press through the application as the entry point builds it (real
// window, services, session and core): from the keypad's write of "button_pressed:4" to the
// core's action_requested for that button, over a pseudo-terminal with the scripted Pro keypad.
//
//   bench_press_road [--presses N] [--period-ms P] [--log]
//
// Presses are paced (by default at the wire rate of the line at 9600 baud, the fastest a real
// board delivers them). --log keeps the debug and info lines switched on, as the application
// runs by default; they go to standard error, so redirect it (2>/dev/null) to measure their
// formatting cost without a terminal's. The window is shown on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include "application_host.h"
#include "bench_support.h"
#include "controllers/main_controller.h"
#include "platform/serial_port_listing.h"
#include "services/config_service.h"
#include "services/handshake_manager.h"
#include "services/session_service.h"
#include "support/scripted_device.h"
#include "utils/constants.h"
#include "views/main_window.h"
#include "views/widgets/connection_bar.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

using bench::Clock;

// Spins the event loop until `done` or the time is up.
template <typename Predicate> bool wait_until(Predicate done, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption presses_option(QStringLiteral("presses"),
                                      QStringLiteral("Presses to measure (default 1000)."),
                                      QStringLiteral("N"), QStringLiteral("1000"));
    QCommandLineOption period_option(
        QStringLiteral("period-ms"),
        QStringLiteral("Pause between presses (default: the line's wire time at 9600 baud)."),
        QStringLiteral("P"));
    QCommandLineOption log_option(QStringLiteral("log"),
                                  QStringLiteral("Keep the debug and info log switched on."));
    parser.addOption(presses_option);
    parser.addOption(period_option);
    parser.addOption(log_option);
    parser.process(app);
    const int count = std::max(10, parser.value(presses_option).toInt());
    if (!parser.isSet(log_option))
        bench::keep_only_warnings();
    PORT_OPEN_SETTLE_MS = 0; // nothing on a pseudo-terminal needs to reset

    const QString line = QStringLiteral("button_pressed:4");
    const double wire_ms = bench::wire_ms(line.toUtf8().size() + 1);
    const double period_ms =
        parser.isSet(period_option) ? parser.value(period_option).toDouble() : wire_ms;

    QTemporaryDir config_dir;
    ScriptedDevice device(ScriptedDevice::Mode::Pro);
    const QString path = device.slave_path();
    set_serial_port_lister([path] {
        return QList<SerialPortEntry>{
            {path, QStringLiteral("USB VID:PID=2E8A:0005 SER=E661 LOCATION=1-1:1.2")}};
    });

    ApplicationHost host(config_dir.path());
    // Button 4 of space 0 does nothing on the PC (a pause of no length), so the road ends where
    // the action starts.
    ConfigService* store = host.config_service();
    store->load_profile(ConfigService::default_profile_name());
    Button button(4);
    button.name = QStringLiteral("Bench");
    button.is_active = true;
    button.actions.insert(Button::SINGLE_CLICK,
                          Action(ActionType::DELAY, JsonObject{{QStringLiteral("delay_ms"), 0}}));
    store->save_button_config(button);
    host.start();

    View* view = host.view();
    if (!wait_until([&] { return view->connection_bar()->selected_port() == path; }, 5000)) {
        std::fprintf(stderr, "the keypad did not show up in the port list\n");
        return 1;
    }
    view->connect_button->click();
    MainController* core = host.main_controller();
    if (!wait_until([&] { return core->handshake_manager->state() == HandshakeState::DONE; },
                    10000) ||
        !device.wait_for_line(
            [](const QString& l) { return l.startsWith(QLatin1String("SPACE:")); }, 5000)) {
        std::fprintf(stderr, "the handshake did not succeed\n");
        return 1;
    }

    bench::SendTimes sent;
    std::vector<double> latencies;
    latencies.reserve(size_t(count));
    QEventLoop loop;
    QObject::connect(core, &MainController::action_requested, &loop, [&](const Action&) {
        const Clock::time_point now = Clock::now();
        const std::optional<Clock::time_point> at = sent.take_oldest();
        if (!at)
            return;
        latencies.push_back(bench::elapsed_ms(*at, now));
        if (int(latencies.size()) == count)
            loop.quit();
    });
    QTimer::singleShot(std::chrono::milliseconds(qint64(count * period_ms) + 30000), &loop,
                       &QEventLoop::quit);

    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(period_ms));
    const Clock::time_point first = Clock::now();
    std::thread presser(
        [&] { bench::send_paced(count, first, period, sent, [&] { device.send_line(line); }); });
    loop.exec();
    presser.join();
    host.shutdown();

    if (int(latencies.size()) != count) {
        std::fprintf(stderr, "only %zu of %d presses reached action_requested\n", latencies.size(),
                     count);
        return 1;
    }
    std::printf("press road: keypad write of \"%s\" -> action_requested, %d presses, one every "
                "%.2f ms, platform %s%s\n",
                qPrintable(line), count, period_ms, qPrintable(QGuiApplication::platformName()),
                parser.isSet(log_option) ? ", log on" : "");
    std::printf("  wire time of the line at 9600 baud (not included): %.3f ms\n", wire_ms);
    bench::print_latencies("  ", latencies);
    return 0;
}
