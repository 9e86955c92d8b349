// The yardstick of the start-up and idle benchmarks: a bare Qt widgets window, shown and
// exposed, with nothing of the application in it.
//
//   bench_bare_window [--stay]
//
// It prints "ready <VmHWM kB> <VmRSS kB>" once the window is exposed and painted, then ends, or
// with --stay runs its event loop until it is terminated.

#include "bench_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <QWindow>
#include <cstring>

int main(int argc, char** argv) {
    bench::default_to_offscreen();
    const bool stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1200, 780);
    window.show();
    QDeadlineTimer deadline(20000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!(window.windowHandle() && window.windowHandle()->isExposed()))
        return 2;
    QCoreApplication::processEvents();
    bench::print_ready();
    return stay ? app.exec() : 0;
}
