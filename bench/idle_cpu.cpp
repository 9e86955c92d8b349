// Idle cost of the application with no keypad attached: the share of one core its process uses
// over a quiet minute once its window is shown, beside a bare Qt widgets window idling over the
// same minute.
//
//   bench_idle_cpu [--seconds N]
//
// The application runs as a child (--child) on a fresh profile folder, as the entry point builds
// it, its device watcher polling the system's ports every second; the bare window is
// bench_bare_window --stay. Both run at once; their user and system CPU time is read from /proc
// at the start and the end of the minute.

#include "application_host.h"
#include "bench_support.h"
#include "views/main_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <cstdio>
#include <unistd.h>

namespace {

int run_child(const QString& folder) {
    bench::keep_only_warnings();
    ApplicationHost host(folder);
    host.start();
    QDeadlineTimer deadline(20000);
    while (!(host.view()->windowHandle() && host.view()->windowHandle()->isExposed()) &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    bench::print_ready();
    const int code = QCoreApplication::exec();
    host.shutdown();
    return code;
}

// User plus system CPU time of process `pid` so far, in seconds; -1 when it cannot be read.
double cpu_seconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The command name in parentheses may hold blanks: the fields are counted after it.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv) {
    bench::default_to_offscreen();
    QApplication app(argc, argv);
    const bench::ChildBenchArguments arguments = bench::parse_child_bench_arguments(
        app, QStringLiteral("seconds"),
        QStringLiteral("Length of the measured idle time (default 60)."), QStringLiteral("60"),
        QStringLiteral("Internal: run the application here."));
    if (arguments.child_folder)
        return run_child(*arguments.child_folder);

    const int seconds = arguments.count;
    QTemporaryDir folder;
    QProcess app_child;
    QProcess bare_child;
    const bool started =
        bench::start_until_ready(app_child, QCoreApplication::applicationFilePath(),
                                 {QStringLiteral("--child"), folder.path()}) &&
        bench::start_until_ready(bare_child,
                                 bench::bare_window_program(QCoreApplication::applicationDirPath()),
                                 {QStringLiteral("--stay")});
    if (!started) {
        std::fprintf(stderr, "a child did not start\n");
        return 1;
    }
    // Start-up is not idle time: let both settle first.
    QThread::sleep(2);
    const double app_before = cpu_seconds(app_child.processId());
    const double bare_before = cpu_seconds(bare_child.processId());
    QThread::sleep(seconds);
    const double app_after = cpu_seconds(app_child.processId());
    const double bare_after = cpu_seconds(bare_child.processId());
    for (QProcess* child : {&app_child, &bare_child}) {
        child->terminate();
        if (!child->waitForFinished(10000))
            child->kill();
        child->waitForFinished(5000);
    }
    if (app_before < 0 || app_after < 0 || bare_before < 0 || bare_after < 0) {
        std::fprintf(stderr, "CPU time could not be read\n");
        return 1;
    }
    std::printf("idle CPU over %d s with no keypad, platform %s\n", seconds,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  application          %6.3f %% of a core   (goal < 0.2 %%)\n",
                (app_after - app_before) / seconds * 100.0);
    std::printf("  bare widgets window  %6.3f %% of a core\n",
                (bare_after - bare_before) / seconds * 100.0);
    return 0;
}
