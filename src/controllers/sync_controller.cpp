/*
 * Reads the macro table held by a Pro device into an editor and writes the edited buttons back. A
 * read sends GET_MACROS, gathers the lines passed to handle_incoming_data between two markers, and
 * ends in a signal that opens the editor, empty if the reply failed or never came. Two flags, one
 * for waiting and one for dropping an oversized reply, decide whether an incoming line is taken
 * here or left to the caller. A write-back turns the edited table into command lines and hands
 * them to a worker on its own thread, one run at a time.
 */
#include "controllers/sync_controller.h"

#include "services/serial_service.h"
#include "services/session_service.h"
#include "utils/constants.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "utils/slot_guard.h"
#include "views/main_window.h"
#include "views/widgets/onboard_profile_editor_dialog.h"
#include "workers/onboard_sync_worker.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStatusBar>

VELMORA_LOGGER(logger, "velmora.controllers.sync_controller")

namespace {

const QString kNoProDevice = QStringLiteral("No hay un dispositivo Pro conectado.");
const QString kSyncErrorTitle = QStringLiteral("Error de Sincronización");

// A progress dialog is as wide as its label, which leaves a longer title cut in the title bar.
// The title bar's font and buttons are the window manager's: measured in the system's title font,
// bold, with room for a window icon and three buttons.
void fit_width_to_title(QDialog* dialog) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    // With a line height of 20 pixels, for example, four squares of 40 pixels add 160 to the width
    // of the title.
    const QFontMetrics metrics(font);
    // The icon and each button taken as a square two lines wide.
    const int icon_and_buttons = 4 * 2 * metrics.height();
    // The larger of the two widths wins, so a short title does not make the dialog narrower than
    // its contents ask for.
    dialog->setMinimumWidth(
        qMax(dialog->sizeHint().width(),
             metrics.horizontalAdvance(dialog->windowTitle()) + icon_and_buttons));
}

} // namespace

SyncController::SyncController(View* view, SerialService* serial_service,
                               SessionService* session_service, QObject* parent)
    : BaseController(view, parent), _serial_service(serial_service),
      _session_service(session_service),
      _protocol_translator(std::make_unique<ProtocolTranslator>()),
      _onboard_config_parser(std::make_unique<OnboardConfigParser>()) {
    // Registered so that these types can be carried as arguments through queued signal
    // connections.
    qRegisterMetaType<OnboardConfig>();
    qRegisterMetaType<std::optional<OnboardConfig>>();
    // Both ends of a read lead to the same dialog, a timeout simply without a table. The
    // connections are direct, so emitting either signal returns only after the editor has been
    // closed; slots connected later run after that too.
    connect(this, &SyncController::config_received, this,
            &SyncController::_show_config_dialog_with_data);
    connect(this, &SyncController::config_timeout, this,
            [this] { _show_config_dialog_with_data(std::nullopt); });
}

SyncController::~SyncController() = default;

// ---------------------------------------------------------------------------------------------
// Reading the table

void SyncController::request_onboard_config() {
    guard_slot(logger(), "request_onboard_config", [&] {
        if (!_serial_service->is_connected() || !_session_service->is_pro()) {
            show_error(QStringLiteral("Error"), kNoProDevice);
            return;
        }
        // A second request leaves the first one, its buffer and its timer untouched.
        if (_is_waiting_for_config) {
            logger().warning(
                QStringLiteral("Ya se está esperando una configuración del dispositivo."));
            return;
        }
        logger().info(
            QStringLiteral("Solicitando configuración autónoma al dispositivo (GET_MACROS)..."));
        view->status_bar->showMessage(tr("Cargando configuración desde el dispositivo..."));
        view->status_bar->show();
        // Set before the request is sent, so that the first line of the answer already finds the
        // controller waiting.
        _is_waiting_for_config = true;
        // What is left of an earlier oversized reply now goes before this reply's begin marker.
        _dropping_reply = false;
        _config_buffer.clear();

        // The earlier timer may still be running for a dropped reply. Left on, it would fire
        // during this read and end it too soon.
        if (_timeout_timer)
            _timeout_timer->stop();
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(ONBOARD_CONFIG_TIMEOUT_MS);
        connect(timer, &QTimer::timeout, this, [this] {
            guard_slot(logger(), "_on_config_timeout", [&] { _on_config_timeout(); });
        });
        timer->start();
        _timeout_timer = timer;

        try {
            _serial_service->send_data(QStringLiteral("GET_MACROS"));
        } catch (const SerialConnectionError& e) {
            // The port went between the check and the send: nothing will answer.
            stop_waiting();
            view->status_bar->hide();
            show_error(QStringLiteral("Error"), e.message());
        }
    });
}

// Returns true when the line was consumed here and false when the caller should route it. The drop
// is tested first because waiting is already off while a reply is being dropped.
bool SyncController::handle_incoming_data(const QString& data) {
    if (_dropping_reply)
        return _drop_rest_of_reply(data);
    if (!_is_waiting_for_config)
        return false;
    if (data.startsWith(QLatin1String("BEGIN_MACRO_JSON"))) {
        // A begin marker starts the table afresh, so text that arrived before it does not end up
        // in the parsed JSON.
        _config_buffer.clear();
        return true;
    }
    if (data.startsWith(QLatin1String("END_MACRO_JSON"))) {
        _finish_reply(_parse_config(_config_buffer));
        return true;
    }
    // The heartbeat goes on while the table is read, and its answers would break the table.
    if (data == QLatin1String("ACK_HEARTBEAT"))
        return true;
    // Tested before appending, so the buffer never grows past the limit, while a table of exactly
    // that size is accepted. With a limit of 1000, for example, 900 + 100 passes and 901 + 100 is
    // dropped.
    if (_config_buffer.size() + data.size() > MAX_CONFIG_REPLY_CHARS) {
        logger().error(QStringLiteral("La respuesta del dispositivo supera %1 caracteres. "
                                      "Se descarta hasta END_MACRO_JSON.")
                           .arg(MAX_CONFIG_REPLY_CHARS));
        _config_buffer.clear();
        // The rest of the reply is still on its way; the reply timer stays on to end the drop
        // should its end marker never come.
        _dropping_reply = true;
        _is_waiting_for_config = false;
        // Both flags have to be set by now: _finish_reply keeps the timer running only while a
        // drop is on, and it opens the editor, during which the remaining lines already arrive.
        _finish_reply(std::nullopt);
        return true;
    }
    // Pieces are joined with nothing between them, so a table sent over several lines becomes one
    // JSON text again.
    _config_buffer += data;
    return true;
}

// Every line up to and including the end marker is consumed, so leftover table text is not taken
// for something else by the caller.
bool SyncController::_drop_rest_of_reply(const QString& data) {
    if (data.startsWith(QLatin1String("END_MACRO_JSON"))) {
        _dropping_reply = false;
        if (_timeout_timer)
            _timeout_timer->stop();
    }
    return true;
}

// Waiting ends and the timer stops before the signal, because the editor it opens runs an event
// loop in which a timer left on could fire. A missing value means the reply was unreadable and
// brings the warning; an empty table goes on without one.
void SyncController::_finish_reply(const std::optional<OnboardConfig>& config) {
    _is_waiting_for_config = false;
    if (_timeout_timer && !_dropping_reply)
        _timeout_timer->stop();
    if (!config) {
        // The empty editor writes only what the user edits in it.
        show_warning(QStringLiteral("Error de Configuración"),
                     QStringLiteral("No se pudo leer la configuración enviada por el dispositivo. "
                                    "Se abrirá un editor vacío.\nSi lo guardas, solo se "
                                    "escribirán los botones que edites."));
    }
    Q_EMIT config_received(config);
}

void SyncController::_on_config_timeout() {
    if (_dropping_reply) {
        // The oversized reply never ended; its editor is open already.
        _dropping_reply = false;
        return;
    }
    if (!_is_waiting_for_config)
        return;
    logger().error(QStringLiteral(
        "Timeout esperando la configuración del dispositivo. Abriendo diálogo vacío."));
    // Cleared before the messages and the editor, so a reply that comes this late is no longer
    // gathered.
    _is_waiting_for_config = false;
    _config_buffer.clear();
    view->status_bar->hide();
    show_warning(QStringLiteral("Timeout"),
                 QStringLiteral("El dispositivo no respondió. Se abrirá un editor vacío.\n"
                                "Asegúrate de que el firmware del dispositivo está actualizado."));
    Q_EMIT config_timeout();
}

// Ends a wait and a drop alike, without opening the editor or emitting a signal. A later request
// then starts from a clean state instead of being turned down as already waiting.
void SyncController::stop_waiting() {
    _is_waiting_for_config = false;
    _dropping_reply = false;
    _config_buffer.clear();
    if (_timeout_timer && _timeout_timer->isActive())
        _timeout_timer->stop();
}

std::optional<OnboardConfig> SyncController::_parse_config(const QString& json_string) const {
    return _onboard_config_parser->parse(json_string);
}

std::optional<QString> SyncController::_translate_action_to_set_macro(int layer_idx, int btn_idx,
                                                                      const Action& action) const {
    return _protocol_translator->translate_action_to_set_macro(layer_idx, btn_idx, action);
}

void SyncController::_show_config_dialog_with_data(
    const std::optional<OnboardConfig>& onboard_config) {
    guard_slot(logger(), "_show_config_dialog_with_data", [&] {
        view->status_bar->hide();
        if (onboard_config && !onboard_config->isEmpty())
            logger().info(QStringLiteral("Configuración recibida. Abriendo diálogo de edición."));
        else
            logger().warning(
                QStringLiteral("Abriendo diálogo de edición sin configuración precargada."));
        // The view is the parent and could destroy the dialog while exec() runs. The QPointer
        // turns null in that case, and the deleteLater() below is skipped.
        QPointer<OnboardProfileEditorDialog> dialog =
            new OnboardProfileEditorDialog(onboard_config, view);
        connect(dialog, &OnboardProfileEditorDialog::sync_to_device_requested, this,
                &SyncController::_handle_sync_request);
        // Set only while the editor is open, so that a write-back started from it can report its
        // start and success to it. exec() runs a nested event loop, which is how device lines and
        // worker signals still get through.
        _editor_dialog = dialog;
        dialog->exec();
        _editor_dialog.clear();
        if (dialog)
            dialog->deleteLater();
    });
}

// ---------------------------------------------------------------------------------------------
// Writing back

void SyncController::_handle_sync_request(const OnboardConfig& config) {
    guard_slot(logger(), "_handle_sync_request", [&] {
        // Checked again because the device may have gone, or the session changed, while the editor
        // was open.
        if (!_serial_service->is_connected() || !_session_service->is_pro()) {
            logger().error(QStringLiteral("Intento de sincronización HID sin conexión Pro."));
            show_error(kSyncErrorTitle, kNoProDevice);
            return;
        }
        if (_sync_thread && _sync_thread->isRunning()) {
            logger().warning(QStringLiteral("Ya hay una sincronización en progreso."));
            return;
        }

        // Entries the table does not place as the device holds them are left alone there,
        // unless the user edited them.
        const QList<OnboardTableModel::Write> plan = OnboardTableModel::write_back_plan(config);
        qsizetype entries = 0;
        // Counts the buttons over all layers for the log: 12 entries with a plan of 10 are
        // reported as 2 left alone.
        for (const auto& [layer, buttons] : config)
            entries += buttons.size();
        if (entries > plan.size())
            logger().info(QStringLiteral("Se dejan como están en el dispositivo %1 botones que no "
                                         "se leyeron tal como los tiene.")
                              .arg(entries - plan.size()));
        // All lines are translated before the first is sent. One failure abandons the whole
        // write-back, so the device does not receive part of a table because a later macro could
        // not be translated.
        QStringList commands;
        for (const OnboardTableModel::Write& write : plan) {
            std::optional<QString> line;
            try {
                line = _translate_action_to_set_macro(write.layer, write.button, write.action);
            } catch (const std::exception& e) {
                const QString text = error_text(e);
                logger().error(
                    QStringLiteral("No se pudo traducir la macro de la capa %1, botón %2: ")
                        .arg(write.layer)
                        .arg(write.button) +
                    text);
                show_error(kSyncErrorTitle,
                           tr("No se pudo preparar la macro de la capa %1, botón %2: %3")
                               .arg(write.layer)
                               .arg(write.button)
                               .arg(text));
                return;
            }
            // An action that yields no line, or an empty one, is skipped without an error.
            if (line && !line->isEmpty())
                commands.append(*line);
        }

        auto* dialog = new QProgressDialog(tr("Sincronizando con el dispositivo..."),
                                           tr("Cancelar"), 0, 100, view);
        dialog->setWindowTitle(tr("Guardando Perfil Autónomo"));
        fit_width_to_title(dialog);
        dialog->setModal(true);
        dialog->show();
        // Closing a progress dialog does not delete it, so the one from the previous run is
        // released here, before its pointer is replaced.
        if (_sync_progress_dialog)
            _sync_progress_dialog->deleteLater();
        _sync_progress_dialog = dialog;

        auto [thread, worker] = _create_worker_thread<OnboardSyncWorker>(_serial_service, commands);
        _sync_thread = thread;
        _sync_worker = worker;

        // The connections are made before the thread starts, so an early progress value or error
        // is not missed.
        connect(worker, &OnboardSyncWorker::progress_updated, dialog, &QProgressDialog::setValue);
        connect(worker, &OnboardSyncWorker::sync_finished, this,
                &SyncController::_on_sync_finished);
        connect(worker, &OnboardSyncWorker::sync_error, this, &SyncController::_on_sync_error);
        // Through the shared flag, not a queued call: the worker is busy in run() and would see
        // a queued stop only after its last line.
        _cancel_connection = connect(dialog, &QProgressDialog::canceled, dialog,
                                     [flag = worker->stop_flag()] { flag->request(); });
        connect(thread, &QThread::finished, this, &SyncController::_on_sync_thread_finished);

        // The editor counts its edits as on the keypad only once this write-back succeeds; it
        // hears of it before anyone else does.
        if (_editor_dialog)
            _editor_dialog->on_write_back_started();
        // Emitted before the thread starts, so listeners hear of the start before they hear of
        // success or failure.
        Q_EMIT sync_started();
        connect(thread, &QThread::started, worker, &OnboardSyncWorker::run);
        thread->start();
    });
}

// The connection has to go before close(), or an ordinary end would ask the worker to stop. The
// pointer is kept, and the dialog is deleted by the next write-back or by cleanup().
void SyncController::_close_progress_dialog() {
    if (!_sync_progress_dialog)
        return;
    // QProgressDialog reports its own close as canceled.
    disconnect(_cancel_connection);
    _sync_progress_dialog->close();
}

void SyncController::_on_sync_finished() {
    guard_slot(logger(), "_on_sync_finished", [&] {
        _close_progress_dialog();
        // Tested because the user may have closed the editor while the lines were still being
        // sent.
        if (_editor_dialog)
            _editor_dialog->on_write_back_succeeded();
        view->status_bar->showMessage(tr("¡Perfil autónomo guardado en el dispositivo!"), 5000);
        view->status_bar->show();
        Q_EMIT sync_completed();
    });
}

// The editor is not told of success here, so its edits are not counted as being on the device.
void SyncController::_on_sync_error(const QString& error_msg) {
    guard_slot(logger(), "_on_sync_error", [&] {
        _close_progress_dialog();
        show_error(kSyncErrorTitle, error_msg);
        Q_EMIT sync_failed(error_msg);
    });
}

void SyncController::_on_sync_thread_finished() {
    logger().debug(QStringLiteral("Sync thread finished. Cleaning up reference."));
    // A thread that ended before the current one was started must not clear its reference.
    if (_sync_thread && sender() != _sync_thread.data())
        return;
    _sync_thread.clear();
    _sync_worker.clear();
}

// The thread is ended before the progress dialog is taken down, as the worker's progress goes to
// that dialog. The cancel connection is cut first here too, since close() would otherwise trigger
// it.
void SyncController::cleanup() {
    if (_timeout_timer && _timeout_timer->isActive())
        _timeout_timer->stop();
    cleanup_thread(_sync_thread, _sync_worker.data());
    _sync_thread.clear();
    _sync_worker.clear();
    if (_sync_progress_dialog) {
        disconnect(_cancel_connection);
        _sync_progress_dialog->close();
        _sync_progress_dialog->deleteLater();
    }
    _sync_progress_dialog.clear();
}
