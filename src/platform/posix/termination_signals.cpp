#include "platform/posix/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int g_signal_pipe[2] = {-1, -1};
bool g_termination_requested = false;

// Only async-signal-safe work here: one byte into the pipe, read on the GUI thread.
void on_signal(int signal_number) {
    const char byte = char(signal_number);
    const int saved_errno = errno;
    [[maybe_unused]] const ssize_t written = ::write(g_signal_pipe[1], &byte, 1);
    errno = saved_errno;
}

} // namespace

bool termination_requested() {
    return g_termination_requested;
}

void quit_on_termination_signals(QCoreApplication* app) {
    if (g_signal_pipe[0] >= 0)
        return;
    if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char bytes[16];
        while (::read(g_signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
        // Not quit(): that asks the windows to close first, and the window then only hides to
        // the tray or asks about unsaved edits. exit() ends every running loop, dialogs' too, and
        // no new one starts.
        g_termination_requested = true;
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal_number, &action, nullptr);
}

} // namespace platform
