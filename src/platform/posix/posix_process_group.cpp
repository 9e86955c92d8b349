#include "platform/process_group.h"

#include <QProcess>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

void start_in_own_group(QProcess& process) {
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void kill_with_group(QProcess& process) {
    // The leader is still unreaped here, so its group id cannot have been given to anyone else.
    const qint64 pid = process.processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.kill();
    process.waitForFinished(-1);
}

} // namespace platform
