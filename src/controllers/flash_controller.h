#pragma once

#include "anvil_export.h"
#include "controllers/base_controller.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <optional>
#include <stop_token>

class FlasherService;
class SerialService;

// Carries one firmware upload from the user's consent to the reconnection: recognises the board
// by its USB ids, runs the upload on a worker thread under a modal progress dialog, and after a
// success asks for a reconnection. At most one upload runs at a time. GUI thread only.
class ANVIL_EXPORT FlashController : public BaseController {
    Q_OBJECT
public:
    // The flasher service may be null (the upload tool is missing): the worker then reports
    // that as the upload's error.
    FlashController(View* view, FlasherService* flasher_service, SerialService* serial_service,
                    QObject* parent = nullptr);
    ~FlashController() override;

    FlasherService* const _flasher_service;
    SerialService* const _serial_service;
    // The thread of the current or latest upload; null once it has finished.
    QPointer<QThread> _flasher_thread;
    // Stops that upload's tool; only the shutdown uses it.
    std::stop_source _flasher_stop;

    // Shuts the upload thread down, killing a tool that still runs so it does not keep holding
    // the port, within the base's bounded wait.
    void cleanup();

    // What an upload to the board on `port` would lack (the upload tool, the board's image), one
    // text per missing file naming where it belongs; empty when nothing is missing, and for a
    // port or board that initiate_flashing refuses by itself.
    QStringList _missing_for_upload(const QString& port) const;

    // The board name (FQBN) of the first id of BOARD_HWID_MAP found in the hardware-id text.
    static std::optional<QString> _detect_board_type(const QString& hwid);
    void _start_flashing_process(const QString& port, const QString& board_fqbn);

public Q_SLOTS:
    // Returns when the progress dialog has closed, or at once after an error message.
    void initiate_flashing(const QString& port);

    void _on_flash_complete();
    void _on_flash_error(const QString& error_message);
    void _on_flasher_thread_finished();

Q_SIGNALS:
    void flash_completed();
    void flash_failed(const QString& error_message);
    void reconnect_requested();

private:
    void _request_reconnection();
};
