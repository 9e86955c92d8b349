// Start-up time and peak memory of the application as the entry point builds it: from starting
// the process to a shown window with the first profile loaded, over several fresh processes.
//
//   bench_startup [--runs N]
//
// Each run starts this program again as a child (--child) on a profile folder prepared once: a
// full default profile of 45 buttons with actions, a third of them with built-in icons. The
// child builds the window, the services and the core, starts them, waits until the window is
// exposed and the profile is loaded, and reports its peak resident memory; the parent times the
// run from the process start to that report. Each run also starts bench_bare_window, a bare Qt
// widgets window, timed the same way, and the figures are printed with their ratio to it. The
// platform is the one QT_QPA_PLATFORM names (offscreen when unset and there is no display).

#include "application_host.h"
#include "bench_support.h"
#include "services/config_service.h"
#include "views/main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void prepare_profiles(const QString& folder) {
    ConfigService store(folder);
    store.load_profile(ConfigService::default_profile_name());
    const QStringList icons = {QStringLiteral(":/icons/buttons/star.png"),
                               QStringLiteral(":/icons/buttons/terminal.png"),
                               QStringLiteral(":/icons/buttons/globe.png")};
    for (int id = 0; id < 45; ++id) {
        Button button(id);
        button.name = QStringLiteral("Button %1").arg(id);
        button.is_active = true;
        if (id % 3 == 0)
            button.icon = icons.at(id / 3 % icons.size());
        button.actions.insert(
            Button::SINGLE_CLICK,
            Action(ActionType::KEYSTROKE,
                   JsonObject{{QStringLiteral("keys"),
                               QStringLiteral("Ctrl+Shift+F%1").arg(id % 12 + 1)}}));
        store.save_button_config(button);
    }
}

int run_child(const QString& folder) {
    // As the entry point sets it: warnings and errors only.
    bench::keep_only_warnings();
    ApplicationHost host(folder);
    host.start();
    QWindow* window = host.view()->windowHandle();
    QDeadlineTimer deadline(20000);
    while (!(window && window->isExposed() && host.config_service()->active_profile) &&
           !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        window = host.view()->windowHandle();
    }
    if (!(window && window->isExposed() && host.config_service()->active_profile))
        return 2;
    // Let the first paint of the shown window happen before memory is read.
    QCoreApplication::processEvents();
    bench::print_ready();
    host.shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::default_to_offscreen();
    QApplication app(argc, argv);
    const bench::ChildBenchArguments arguments = bench::parse_child_bench_arguments(
        app, QStringLiteral("runs"), QStringLiteral("Fresh processes to time (default 15)."),
        QStringLiteral("15"), QStringLiteral("Internal: one start in this process."));
    if (arguments.child_folder)
        return run_child(*arguments.child_folder);

    const int runs = arguments.count;
    QTemporaryDir folder;
    prepare_profiles(folder.path());

    // The bare window is started the same way, turn about with the application, so that both
    // see the same machine.
    const QString bare = bench::bare_window_program(QCoreApplication::applicationDirPath());
    std::vector<double> times_ms, peak_kb, rss_kb, bare_ms, bare_peak_kb;
    for (int i = 0; i < runs; ++i) {
        QProcess app_child;
        const std::optional<bench::Ready> app_run =
            bench::start_until_ready(app_child, QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("--child"), folder.path()});
        app_child.waitForFinished(30000);
        QProcess bare_child;
        const std::optional<bench::Ready> bare_run = bench::start_until_ready(bare_child, bare, {});
        bare_child.waitForFinished(30000);
        if (!app_run || app_child.exitCode() != 0 || !bare_run || bare_child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed (exit codes %d and %d)\n", i, app_child.exitCode(),
                         bare_child.exitCode());
            return 1;
        }
        times_ms.push_back(app_run->ms);
        peak_kb.push_back(app_run->peak_kb);
        rss_kb.push_back(app_run->rss_kb);
        bare_ms.push_back(bare_run->ms);
        bare_peak_kb.push_back(bare_run->peak_kb);
    }

    std::printf("start-up to a shown window with the profile loaded, %d fresh processes, "
                "platform %s\n",
                runs, qPrintable(QGuiApplication::platformName()));
    std::printf("  time    median %8.1f ms   min %8.1f ms   max %8.1f ms\n",
                bench::percentile(times_ms, 50), bench::percentile(times_ms, 0),
                bench::percentile(times_ms, 100));
    std::printf(
        "  peak resident memory (VmHWM) median %8.1f MiB   max %8.1f MiB   (goal <= 32 MiB)\n",
        bench::percentile(peak_kb, 50) / 1024.0, bench::percentile(peak_kb, 100) / 1024.0);
    std::printf("  resident memory when ready (VmRSS) median %8.1f MiB\n",
                bench::percentile(rss_kb, 50) / 1024.0);
    const double bare_time = bench::percentile(bare_ms, 50);
    const double bare_peak = bench::percentile(bare_peak_kb, 50);
    std::printf("bare Qt widgets window, same runs\n");
    std::printf("  time    median %8.1f ms   min %8.1f ms   max %8.1f ms\n", bare_time,
                bench::percentile(bare_ms, 0), bench::percentile(bare_ms, 100));
    std::printf("  peak resident memory (VmHWM) median %8.1f MiB\n", bare_peak / 1024.0);
    std::printf("application / bare window: time %.2fx (goal <= 2x)   peak memory %.2fx\n",
                bench::percentile(times_ms, 50) / bare_time,
                bench::percentile(peak_kb, 50) / bare_peak);
    return 0;
}
