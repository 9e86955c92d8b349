#include "platform/posix/posix_process_launcher.h"

#include "platform/desktop_error.h"
#include "platform/process_group.h"

#include <QFileInfo>
#include <QProcess>

namespace platform::posix {

namespace {

// QProcess's own texts name the failure but not always the cause; for a missing program the
// cause is what the user needs to read.
QString start_failure(const QString& program, const QProcess& process) {
    const bool has_path = program.contains(QLatin1Char('/'));
    if (has_path && !QFileInfo::exists(program))
        return QStringLiteral("No such file or directory: '%1'").arg(program);
    if (has_path && !QFileInfo(program).isExecutable())
        return QStringLiteral("Permission denied: '%1'").arg(program);
    const QString detail = process.errorString();
    return detail.isEmpty() ? QStringLiteral("cannot start '%1'").arg(program)
                            : QStringLiteral("cannot start '%1': %2").arg(program, detail);
}

} // namespace

void PosixProcessLauncher::start_detached(const QString& program) {
    if (program.isEmpty())
        throw DesktopError(QStringLiteral("No such file or directory: ''"));
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        throw DesktopError(start_failure(program, process));
}

ProcessResult PosixProcessLauncher::run(const QString& program, const QStringList& arguments,
                                        int timeout_ms) {
    if (program.isEmpty())
        throw DesktopError(QStringLiteral("No such file or directory: ''"));
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Nothing is ever written to a command: it reads end of file at once instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    // A group of its own, so that the kill at the time limit reaches its children too.
    start_in_own_group(process);
    process.start();
    if (!process.waitForStarted(-1))
        throw DesktopError(start_failure(program, process));

    ProcessResult result;
    if (!process.waitForFinished(timeout_ms)) {
        kill_with_group(process);
        result.timed_out = true;
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exit_code = process.exitCode();
    result.standard_output = process.readAllStandardOutput();
    result.standard_error = process.readAllStandardError();
    return result;
}

} // namespace platform::posix
