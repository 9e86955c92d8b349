#pragma once

#include "platformdesktop_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

struct ProcessResult {
    bool timed_out = false; // it outlived the limit and was killed
    bool crashed = false;   // it ended by a signal
    int exit_code = 0;
    QByteArray standard_output;
    QByteArray standard_error;
};

// Starts programs directly, never through a shell: the program name and each argument reach the
// program exactly as given. Safe from any thread.
class PLATFORMDESKTOP_EXPORT ProcessLauncher {
public:
    virtual ~ProcessLauncher();

    // Starts the program with no arguments and does not wait for it. The child inherits the
    // working folder and the environment. Throws DesktopError when it cannot be started.
    virtual void start_detached(const QString& program) = 0;

    // Runs the program with the arguments and waits at most timeout_ms for it, capturing both
    // outputs; a program still running then is killed (with whatever it started itself). Throws
    // DesktopError when it cannot be started.
    virtual ProcessResult run(const QString& program, const QStringList& arguments,
                              int timeout_ms) = 0;
};

} // namespace platform
