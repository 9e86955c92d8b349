#include "controllers/flash_controller.h"

#include "services/flasher_service.h"
#include "services/serial_service.h"
#include "utils/constants.h"
#include "utils/logging.h"
#include "utils/slot_guard.h"
#include "views/main_window.h"
#include "views/widgets/flash_progress_dialog.h"
#include "workers/flasher_worker.h"

#include <QScopeGuard>
#include <QTimer>

VELMORA_LOGGER(logger, "velmora.controllers.flash_controller")

FlashController::FlashController(View* view, FlasherService* flasher_service,
                                 SerialService* serial_service, QObject* parent)
    : BaseController(view, parent), _flasher_service(flasher_service),
      _serial_service(serial_service) {}

FlashController::~FlashController() = default;

void FlashController::initiate_flashing(const QString& port) {
    guard_slot(logger(), "initiate_flashing", [&] {
        // A second upload is refused rather than awaited: waiting would hold the window for as
        // long as the first tool runs.
        if (_flasher_thread && _flasher_thread->isRunning()) {
            show_warning(QStringLiteral("Flash in Progress"),
                         QStringLiteral("A firmware upload is already running. Wait until it "
                                        "has finished before starting another one."));
            return;
        }
        const std::optional<SerialPortEntry> details = _serial_service->get_port_details(port);
        if (!details) {
            show_error(QStringLiteral("Detection Error"),
                       QStringLiteral("Could not get hardware details for port ") + port +
                           QStringLiteral("."));
            return;
        }
        const std::optional<QString> board_fqbn = _detect_board_type(details->hwid);
        if (!board_fqbn || board_fqbn->isEmpty()) {
            show_error(QStringLiteral("Unsupported Board"),
                       QStringLiteral("The connected board is not a compatible Arduino Nano, "
                                      "Uno, or Mega. Flashing has been canceled."));
            return;
        }
        _start_flashing_process(port, *board_fqbn);
    });
}

std::optional<QString> FlashController::_detect_board_type(const QString& hwid) {
    for (const BoardHwidEntry& entry : BOARD_HWID_MAP()) {
        for (const QString& id : entry.usb_ids) {
            if (hwid.contains(QStringLiteral("VID:PID=") + id))
                return entry.fqbn;
        }
    }
    return std::nullopt;
}

void FlashController::_start_flashing_process(const QString& port, const QString& board_fqbn) {
    logger().info(QStringLiteral("Starting flashing process for ") + board_fqbn +
                  QStringLiteral(" on ") + port);
    QPointer<FlashProgressDialog> dialog = new FlashProgressDialog(view);
    const auto release = qScopeGuard([&dialog] {
        if (dialog)
            dialog->deleteLater();
    });
    dialog->set_board_image(board_fqbn);

    auto [thread, worker] =
        _create_worker_thread<FlasherWorker>(_flasher_service, port, board_fqbn);
    _flasher_thread = thread;
    _flasher_stop = worker->stop_handle();
    // Every connection has a receiver on the GUI thread, so the reports arrive there queued, the
    // dialog's slot before the controller's.
    connect(worker, &FlasherWorker::progress_update, dialog.data(),
            &FlashProgressDialog::on_progress_update);
    connect(worker, &FlasherWorker::flash_success, dialog.data(),
            &FlashProgressDialog::on_flash_success);
    connect(worker, &FlasherWorker::flash_error, dialog.data(),
            &FlashProgressDialog::on_flash_error);
    connect(worker, &FlasherWorker::flash_success, this, &FlashController::_on_flash_complete);
    connect(worker, &FlasherWorker::flash_error, this, &FlashController::_on_flash_error);
    connect(thread, &QThread::finished, this, &FlashController::_on_flasher_thread_finished);
    connect(thread, &QThread::started, worker, &FlasherWorker::run);
    // The dialog's Cancel, once the user has agreed, stops the tool through the same stop the
    // shutdown uses; the worker then reports the failure as for any other ending.
    connect(dialog.data(), &FlashProgressDialog::stop_requested, this,
            [stop = _flasher_stop]() mutable {
                logger().info(QStringLiteral("The user stopped the firmware upload."));
                stop.request_stop();
            });
    thread->start();

    // Reports sent before the dialog shows wait in the queue. The dialog stays open until the
    // upload has ended, the user has stopped it, or the application quits.
    dialog->exec();
}

QStringList FlashController::_missing_for_upload(const QString& port) const {
    const std::optional<SerialPortEntry> details = _serial_service->get_port_details(port);
    if (!details)
        return {};
    const std::optional<QString> board_fqbn = _detect_board_type(details->hwid);
    if (!board_fqbn || board_fqbn->isEmpty())
        return {};
    return FlasherService::missing_files(*board_fqbn);
}

void FlashController::_on_flash_complete() {
    guard_slot(logger(), "_on_flash_complete", [&] {
        show_info(QStringLiteral("Flash Successful"),
                  QStringLiteral("Firmware loaded! Let's connect again."));
        Q_EMIT flash_completed();
        QTimer::singleShot(RECONNECT_DELAY_MS, this, &FlashController::_request_reconnection);
    });
}

void FlashController::_request_reconnection() {
    guard_slot(logger(), "_request_reconnection", [&] {
        // The reconnection is a press of the connect button, which would disconnect a port the
        // user has opened in the meantime.
        if (_serial_service->is_connected()) {
            logger().info(QStringLiteral("A port is open already; no reconnection after the "
                                         "upload."));
            return;
        }
        Q_EMIT reconnect_requested();
    });
}

void FlashController::_on_flash_error(const QString& error_message) {
    guard_slot(logger(), "_on_flash_error", [&] {
        logger().error(QStringLiteral("Flash failed: ") + error_message);
        Q_EMIT flash_failed(error_message);
    });
}

void FlashController::_on_flasher_thread_finished() {
    guard_slot(logger(), "_on_flasher_thread_finished", [&] {
        logger().debug(QStringLiteral("Flasher thread finished. Cleaning up reference."));
        // The report of an earlier thread that arrives after a newer one was stored leaves the
        // newer one referenced.
        if (_flasher_thread.data() == sender())
            _flasher_thread = nullptr;
    });
}

void FlashController::cleanup() {
    _flasher_stop.request_stop();
    cleanup_thread(_flasher_thread);
    _flasher_thread = nullptr;
}
