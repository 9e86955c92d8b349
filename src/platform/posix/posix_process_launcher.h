#pragma once

#include "platform/process_launcher.h"
#include "platformdesktop_export.h"

namespace platform::posix {

// Child processes through QProcess, with POSIX process groups so that a command cut off at its
// time limit takes whatever it started along with it.
class PLATFORMDESKTOP_EXPORT PosixProcessLauncher final : public ProcessLauncher {
public:
    void start_detached(const QString& program) override;
    ProcessResult run(const QString& program, const QStringList& arguments,
                      int timeout_ms) override;
};

} // namespace platform::posix
