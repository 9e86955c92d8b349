#include "services/flasher_service.h"

#include "platform/process_group.h"
#include "utils/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

FlasherError::~FlasherError() = default;
FlasherNotFoundError::~FlasherNotFoundError() = default;
UnsupportedBoardError::~UnsupportedBoardError() = default;
ToolStartError::~ToolStartError() = default;

std::optional<QString> FlasherService::base_path_override;

namespace {

QString translate(const char* text) {
    return QCoreApplication::translate("FlasherService", text);
}

// Puts the values into "{0}", "{1}", ... in one pass, so a value that itself holds a placeholder
// stays as it is.
QString fill(const QString& text, const QStringList& values) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('{') && i + 2 < text.size() && text[i + 1].isDigit() &&
            text[i + 2] == QLatin1Char('}')) {
            const int index = text[i + 1].digitValue();
            if (index < values.size()) {
                out += values[index];
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString tool_path_under(const QString& base_path) {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("arduino-cli.exe");
#else
    const QString name = QStringLiteral("arduino-cli");
#endif
    return QDir::toNativeSeparators(
        QDir(base_path).filePath(QStringLiteral("vendor/arduino-cli/") + name));
}

// The image a board name calls for, and how a missing one is named, in the order the lookup
// tries them: a Nano whose options name its ATmega is a Nano.
struct BoardImage {
    QString file;
    const char* missing; // "{0}": where it belongs
};

std::optional<BoardImage> image_for(const QString& board_fqbn) {
    if (board_fqbn.contains(QLatin1String("nano")))
        return BoardImage{QStringLiteral("Velmora_V1_Nano.hex"),
                          QT_TRANSLATE_NOOP("FlasherService", "The image for Nano boards: {0}")};
    if (board_fqbn.contains(QLatin1String("uno")))
        return BoardImage{QStringLiteral("Velmora_V1_Uno.hex"),
                          QT_TRANSLATE_NOOP("FlasherService", "The image for Uno boards: {0}")};
    if (board_fqbn.contains(QLatin1String("mega")))
        return BoardImage{QStringLiteral("Velmora_V1_Mega.hex"),
                          QT_TRANSLATE_NOOP("FlasherService", "The image for Mega boards: {0}")};
    return std::nullopt;
}

QString firmware_dir_under(const QString& base_path) {
    return QDir(base_path).filePath(QStringLiteral("firmware"));
}

QString image_path_under(const QString& firmware_dir, const QString& file) {
    return QDir::toNativeSeparators(QDir(firmware_dir).filePath(file));
}

QString exit_description(int exit_status, const QStringList& cmd, bool crashed) {
    const QString command = cmd.join(QLatin1Char(' '));
    if (crashed)
        return fill(translate("Command '{0}' terminated by signal {1}."),
                    {command, QString::number(-exit_status)});
    return fill(translate("Command '{0}' returned non-zero exit status {1}."),
                {command, QString::number(exit_status)});
}

void prepare(QProcess& process, QProcess::ProcessChannelMode channels) {
    process.setProcessChannelMode(channels);
    // Standard input and the working folder stay the application's.
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    // The tool may do its writing in a child: a stop has to end that one too, or it keeps the
    // port.
    platform::start_in_own_group(process);
}

void end_tool(QProcess& process) {
    platform::kill_with_group(process);
}

// Starts the tool. A missing executable is a start failure; anything else that keeps it from
// starting (an existing file that cannot be run) is a failure of its own.
void start_tool(QProcess& process, const QStringList& cmd) {
    process.start(cmd.first(), cmd.mid(1), QIODevice::ReadOnly);
    if (process.waitForStarted(-1))
        return;
    if (!QFileInfo::exists(cmd.first()))
        throw ToolStartError(process.errorString());
    throw FlasherError(process.errorString());
}

// Hands the tool's output to `on_chunk` as it arrives, until the tool has exited and its output
// is drained. Waits without a limit, but in slices, so that a stop request kills the tool; false
// when stopped that way or when `on_chunk` refused more.
bool pump_output(QProcess& process, const std::stop_token& stop,
                 const std::function<bool(const QByteArray&)>& on_chunk) {
    for (;;) {
        if (process.bytesAvailable() > 0) {
            if (!on_chunk(process.readAll())) {
                end_tool(process);
                return false;
            }
            continue;
        }
        if (process.state() == QProcess::NotRunning)
            return true;
        if (stop.stop_requested()) {
            end_tool(process);
            return false;
        }
        process.waitForReadyRead(FlasherService::STOP_POLL_MS);
    }
}

} // namespace

ToolStoppedError::ToolStoppedError() : FlasherError(translate("The upload tool was stopped.")) {}

ToolStoppedError::~ToolStoppedError() = default;

ToolExitError::ToolExitError(int exit_status, QStringList cmd, QString output, bool crashed)
    : FlasherError(exit_description(exit_status, cmd, crashed)), exit_status(exit_status),
      cmd(std::move(cmd)), output(std::move(output)) {}

ToolExitError::~ToolExitError() = default;

FlasherService::FlasherService()
    : base_path(_get_base_path()), cli_path(_get_cli_path()),
      firmware_dir(firmware_dir_under(base_path)), core_name(QStringLiteral("arduino:avr")) {}

QString FlasherService::_get_base_path() {
    QString root;
    if (base_path_override) {
        root = *base_path_override;
    } else {
#ifdef VELMORA_PACKAGED_BUILD
        // A package ships its resources beside the executable.
        root = QCoreApplication::applicationDirPath();
#else
        // Run from the project's tree: the folder that holds "src".
        root = QStringLiteral(VELMORA_SOURCE_ROOT);
#endif
    }
    const QFileInfo info(root);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QString FlasherService::_get_cli_path() const {
    const QString path = tool_path_under(base_path);
    if (!QFileInfo::exists(path))
        throw FlasherNotFoundError(fill(tr("arduino-cli not found at: {0}"), {path}));
    return path;
}

QString FlasherService::missing_tool_message() {
    return fill(tr("arduino-cli not found at: {0}"), {tool_path_under(_get_base_path())});
}

QStringList FlasherService::missing_files(const QString& board_fqbn) {
    const std::optional<BoardImage> image = image_for(board_fqbn);
    if (!image)
        return {};
    const QString base = _get_base_path();
    QStringList missing;
    const QString tool = tool_path_under(base);
    if (!QFileInfo::exists(tool))
        missing.append(fill(tr("The upload tool: {0}"), {tool}));
    const QString path = image_path_under(firmware_dir_under(base), image->file);
    if (!QFileInfo::exists(path))
        missing.append(fill(translate(image->missing), {path}));
    return missing;
}

QString FlasherService::_get_firmware_path(const QString& board_fqbn) const {
    const std::optional<BoardImage> image = image_for(board_fqbn);
    if (!image)
        throw UnsupportedBoardError(fill(tr("Unsupported board: {0}"), {board_fqbn}));
    const QString path = image_path_under(firmware_dir, image->file);
    if (!QFileInfo::exists(path))
        throw FlasherNotFoundError(fill(tr("Firmware file not found at: {0}"), {path}));
    return path;
}

void FlasherService::_run_command(const QStringList& cmd, const LineSink& on_line,
                                  std::stop_token stop) const {
    print_stdout(QStringLiteral("[FlasherService] Ejecutando: ") + cmd.join(QLatin1Char(' ')));
    try {
        if (stop.stop_requested())
            throw ToolStoppedError();
        QProcess process;
        prepare(process, QProcess::MergedChannels);
#ifdef Q_OS_WIN
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
            args->flags |= 0x08000000; // CREATE_NO_WINDOW: no console window opens
        });
#endif
        start_tool(process, cmd);
        ToolOutputSplitter lines(on_line);
        if (!pump_output(process, stop, [&lines](const QByteArray& bytes) {
                lines.feed(bytes);
                return true;
            }))
            throw ToolStoppedError();
        lines.finish();
        // The stream has ended and the tool has exited. A crashed tool's exit code is the number
        // of the signal that ended it.
        if (process.exitStatus() == QProcess::CrashExit)
            throw ToolExitError(-process.exitCode(), cmd, tr("The flashing process failed."), true);
        if (process.exitCode() != 0)
            throw ToolExitError(process.exitCode(), cmd, tr("The flashing process failed."), false);
    } catch (const ToolStartError&) {
        on_line(fill(tr("ERROR: arduino-cli not found. Make sure it is at {0}"), {cli_path}));
        throw;
    } catch (const std::exception& e) {
        on_line(fill(tr("Unexpected ERROR: {0}"), {error_text(e)}));
        throw;
    }
}

bool FlasherService::is_core_installed(std::stop_token stop) const {
    try {
        if (stop.stop_requested())
            return false;
        QProcess process;
        // Only standard output is read; the error output goes to the application's own.
        prepare(process, QProcess::ForwardedErrorChannel);
        process.start(cli_path, {QStringLiteral("core"), QStringLiteral("list")},
                      QIODevice::ReadOnly);
        if (!process.waitForStarted(-1))
            return false;
        QByteArray output;
        if (!pump_output(process, stop, [&output](const QByteArray& bytes) {
                output += bytes;
                return output.size() <= MAX_CORE_LIST_BYTES;
            }))
            return false;
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return false;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder(output);
        if (decoder.hasError())
            return false;
        return text.contains(core_name);
    } catch (const std::exception&) {
        return false;
    }
}

void FlasherService::install_core(const LineSink& on_line, std::stop_token stop) const {
    on_line(tr("Starting Arduino core download (this may take a while)..."));
    _run_command({cli_path, QStringLiteral("core"), QStringLiteral("install"), core_name}, on_line,
                 stop);
    on_line(tr("Arduino core installed successfully."));
}

void FlasherService::flash_firmware(const QString& port, const QString& board_fqbn,
                                    const LineSink& on_line, std::stop_token stop) const {
    try {
        const QString image = _get_firmware_path(board_fqbn);
        on_line(fill(tr("Preparing to flash {0} on {1}..."), {board_fqbn, port}));
        _run_command({cli_path, QStringLiteral("upload"), QStringLiteral("-p"), port,
                      QStringLiteral("--fqbn"), board_fqbn, QStringLiteral("-i"), image,
                      QStringLiteral("--verify")},
                     on_line, stop);
        on_line(tr("Flash completed successfully!"));
    } catch (const std::exception& e) {
        on_line(fill(tr("Error during flashing: {0}"), {error_text(e)}));
        throw;
    }
}
