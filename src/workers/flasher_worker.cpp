#include "workers/flasher_worker.h"

#include "services/flasher_service.h"
#include "utils/errors.h"

FlasherWorker::FlasherWorker(FlasherService* flasher_service, const QString& port,
                             const QString& board_fqbn)
    : m_flasher_service(flasher_service), m_port(port), m_board_fqbn(board_fqbn) {}

FlasherWorker::~FlasherWorker() = default;

// Catches std::exception only: a forced termination unwinds the thread with an exception of its
// own that must travel on.
void FlasherWorker::run() {
    try {
        if (!m_flasher_service) {
            const QString message = FlasherService::missing_tool_message();
            Q_EMIT progress_update(message);
            Q_EMIT flash_error(message);
            Q_EMIT finished();
            return;
        }
        const std::stop_token stop = m_stop.get_token();
        const auto report = [this](const QString& line, bool line_continues) {
            Q_EMIT progress_update(line, line_continues);
        };
        // An upload that lacks the tool or its image fails at once in the upload itself, which
        // says why; no core check or download runs before it.
        if (FlasherService::missing_files(m_board_fqbn).isEmpty() &&
            !m_flasher_service->is_core_installed(stop)) {
            // A stop during the core check must not start the core's download.
            if (stop.stop_requested())
                throw ToolStoppedError();
            m_flasher_service->install_core(report, stop);
        }
        // Success is the normal end of the upload, never a guess from the tool's wording.
        m_flasher_service->flash_firmware(m_port, m_board_fqbn, report, stop);
        Q_EMIT flash_success();
    } catch (const std::exception& e) {
        Q_EMIT flash_error(error_text(e));
    }
    Q_EMIT finished();
}
