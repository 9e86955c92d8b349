#pragma once

#include "kiln_export.h"
#include "services/tool_output_splitter.h"
#include "utils/errors.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>
#include <type_traits>

// Base of the failures the upload-tool driver reports.
class KILN_EXPORT FlasherError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
    ~FlasherError() override;
};

// The upload tool (at construction) or a firmware image is missing.
class KILN_EXPORT FlasherNotFoundError : public FlasherError {
public:
    using FlasherError::FlasherError;
    ~FlasherNotFoundError() override;
};

// A board name that names none of the boards the firmware is built for.
class KILN_EXPORT UnsupportedBoardError : public FlasherError {
public:
    using FlasherError::FlasherError;
    ~UnsupportedBoardError() override;
};

// The tool's executable could not be found when it was started.
class KILN_EXPORT ToolStartError : public FlasherError {
public:
    using FlasherError::FlasherError;
    ~ToolStartError() override;
};

// The tool ended with a status other than 0, or was ended by a signal (exit_status: minus the
// signal's number). The message names the command and the status or the signal; `output` is the
// text a caller may show instead.
class KILN_EXPORT ToolExitError : public FlasherError {
public:
    ToolExitError(int exit_status, QStringList cmd, QString output, bool crashed);
    ~ToolExitError() override;

    const int exit_status;
    const QStringList cmd;
    const QString output;
};

// The caller asked the run to stop; the tool was killed, or none was started.
class KILN_EXPORT ToolStoppedError : public FlasherError {
public:
    ToolStoppedError();
    ~ToolStoppedError() override;
};

// Drives the external upload tool `arduino-cli`: checks and installs the "arduino:avr" board
// core and uploads the firmware image that fits a board to a serial port. The tool and the
// images live under the resource root ("vendor/arduino-cli/", "firmware/").
//
// The long operations hand the tool's output to `on_line` line by line while the tool runs, on
// the caller's thread, and return normally only on success; a failure is thrown after the lines
// that tell of it. A line longer than MAX_LINE_CHARS comes in pieces (see ToolOutputSplitter). A
// stop requested through `stop` kills a running tool (and starts no new one); the operation then
// fails with ToolStoppedError. Nothing else limits how long a tool may run.
//
// The fields never change after construction, so one service may serve several threads.
class KILN_EXPORT FlasherService {
    Q_DECLARE_TR_FUNCTIONS(FlasherService)
public:
    // Takes each line, or each piece of a cut line with `line_continues` true for all but its
    // last. A sink that takes the text alone sees every piece as a line of its own.
    class LineSink {
    public:
        LineSink() = default;
        template <typename F,
                  std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, LineSink>, int> = 0>
        LineSink(F take) {
            if constexpr (std::is_invocable_v<F&, const QString&, bool>)
                m_take = std::move(take);
            else
                m_take = [take = std::move(take)](const QString& text, bool) mutable {
                    take(text);
                };
        }

        void operator()(const QString& text, bool line_continues = false) const {
            m_take(text, line_continues);
        }

    private:
        ToolOutputSplitter::PieceSink m_take;
    };

    // Throws FlasherNotFoundError when the tool's executable is missing.
    FlasherService();

    const QString base_path;
    const QString cli_path; // in the system's own notation
    const QString firmware_dir;
    const QString core_name;

    // Whether the core listing names "arduino:avr". Never throws: any failure is false.
    bool is_core_installed(std::stop_token stop = {}) const;
    void install_core(const LineSink& on_line, std::stop_token stop = {}) const;
    void flash_firmware(const QString& port, const QString& board_fqbn, const LineSink& on_line,
                        std::stop_token stop = {}) const;

    // The resource root: the override when set, else the packaged build's folder or the project
    // folder; absolute, links resolved.
    static QString _get_base_path();
    QString _get_cli_path() const;
    QString _get_firmware_path(const QString& board_fqbn) const;
    void _run_command(const QStringList& cmd, const LineSink& on_line,
                      std::stop_token stop = {}) const;

    // The message construction fails with, for a host that has to do without the service.
    static QString missing_tool_message();
    // What an upload for this board would lack, looked at before anything runs: one text per
    // missing file, saying what it is and where it belongs ("The upload tool: <path>", "The image
    // for Uno boards: <path>"). Empty when both are in place, and for a board no image is built
    // for (the upload refuses that one itself). Needs no service, so it serves a host whose
    // service could not be built.
    static QStringList missing_files(const QString& board_fqbn);

    // Points the resource root elsewhere (tests). Set before construction.
    static std::optional<QString> base_path_override;
    // How often a waiting run looks at its stop request.
    static constexpr int STOP_POLL_MS = 50;
    // A longer run of output without a line end is handed over in pieces of at most this many
    // characters, so one line never holds the whole output.
    static constexpr qsizetype MAX_LINE_CHARS = ToolOutputSplitter::MAX_LINE_CHARS;
    // The core listing is read up to this many bytes; a longer one counts as a failed check.
    static constexpr qsizetype MAX_CORE_LIST_BYTES = 4 * 1024 * 1024;
};
