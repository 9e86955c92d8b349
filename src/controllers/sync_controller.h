#pragma once

#include "controllers/base_controller.h"
#include "models/onboard_table.h"
#include "models/onboard_table_model.h"
#include "padmirror_export.h"
#include "services/onboard_config_parser.h"
#include "services/protocol_translator.h"

#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QThread>
#include <QTimer>
#include <memory>
#include <optional>

class OnboardProfileEditorDialog;
class OnboardSyncWorker;
class SerialService;
class SessionService;

// The Pro device's on-board macro table: asks for it ("GET_MACROS"), collects the reply between
// "BEGIN_MACRO_JSON" and "END_MACRO_JSON" from the lines the core offers, opens the editor with
// it, and writes the edited table back as command lines through a sync worker on a thread of its
// own, under a progress dialog. GUI thread only.
class PADMIRROR_EXPORT SyncController : public BaseController {
    Q_OBJECT
    Q_PROPERTY(bool is_waiting_for_config READ is_waiting_for_config)
public:
    SyncController(View* view, SerialService* serial_service, SessionService* session_service,
                   QObject* parent = nullptr);
    ~SyncController() override;

    SerialService* const _serial_service;
    SessionService* const _session_service;
    const std::unique_ptr<ProtocolTranslator> _protocol_translator;
    const std::unique_ptr<OnboardConfigParser> _onboard_config_parser;
    bool _is_waiting_for_config = false;
    // After an oversized reply: its remaining lines are taken and dropped until its end marker or
    // the reply time-out.
    bool _dropping_reply = false;
    QString _config_buffer;
    QPointer<QTimer> _timeout_timer;
    QPointer<QThread> _sync_thread;
    QPointer<OnboardSyncWorker> _sync_worker;
    QPointer<QProgressDialog> _sync_progress_dialog;

    // Longest reply text collected; a longer one is dropped as unreadable, the rest of it too.
    static constexpr qsizetype MAX_CONFIG_REPLY_CHARS = 1024 * 1024;

    bool is_waiting_for_config() const { return _is_waiting_for_config; }
    // A line of a Pro session once the handshake is done; true when it belonged to the table's
    // exchange (while a table is awaited every line does).
    bool handle_incoming_data(const QString& data);
    // Ends a pending read without a word: the connection reset calls it.
    void stop_waiting();
    void cleanup();

    void _on_config_timeout();
    std::optional<OnboardConfig> _parse_config(const QString& json_string) const;
    std::optional<QString> _translate_action_to_set_macro(int layer_idx, int btn_idx,
                                                          const Action& action) const;

public Q_SLOTS:
    void request_onboard_config();
    void _show_config_dialog_with_data(
        const std::optional<OnboardConfig>& onboard_config = std::nullopt);
    void _handle_sync_request(const OnboardConfig& config);
    void _on_sync_finished();
    void _on_sync_error(const QString& error_msg);
    void _on_sync_thread_finished();

Q_SIGNALS:
    void config_received(const std::optional<OnboardConfig>& config);
    void config_timeout();
    void sync_started();
    void sync_completed();
    void sync_failed(const QString& error_msg);

private:
    // Ends the wait after the end marker (or an oversized reply) and hands the table on.
    void _finish_reply(const std::optional<OnboardConfig>& config);
    // Takes a line of an oversized reply; its end marker ends the drop.
    bool _drop_rest_of_reply(const QString& data);
    // Closes the progress dialog without its close counting as the user's Cancel.
    void _close_progress_dialog();

    QMetaObject::Connection _cancel_connection;
    // The editor while it is open: write-backs are requested from it and their outcome told to it.
    QPointer<OnboardProfileEditorDialog> _editor_dialog;
};
