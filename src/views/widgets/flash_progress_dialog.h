#pragma once

#include "hostui_export.h"

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Shows one firmware upload: a picture of the board, the upload tool's lines as they arrive
// under a busy indicator, and how it ended. While the upload runs it does not simply close
// (a reconnection could reset the board in the middle of the write): its Cancel asks first and
// then has the tool stopped, after which the dialog shows the failure. An application quit in the
// meantime gets the same question; No drops the quit and the upload goes on.
class HOSTUI_EXPORT FlashProgressDialog : public QDialog {
    Q_OBJECT
public:
    enum class State { Running, Succeeded, Failed };

    explicit FlashProgressDialog(QWidget* parent = nullptr);
    ~FlashProgressDialog() override;

    // The picture and the name of the board the board name (FQBN) stands for.
    void set_board_image(const QString& board_fqbn);
    State state() const { return m_state; }

    // The drawing of a Nano, Uno or Mega board (a generic board for any other name).
    static QPixmap board_picture(const QString& board_fqbn, qreal device_pixel_ratio = 1.0);

    // The most lines the output view keeps; older ones scroll away.
    static constexpr int MAX_LOG_LINES = 5000;
    // The most characters of one tool line the view shows; the rest is only counted, since
    // laying out a long line would hold the window for as long as it takes.
    static constexpr qsizetype MAX_SHOWN_LINE_CHARS = 4096;
    // How long output waits to be shown with whatever follows it, so a flood of lines costs
    // the view one update per interval.
    static constexpr int OUTPUT_BATCH_MS = 50;

public Q_SLOTS:
    // One line of the tool's output, or one piece of a longer one (`line_continues` for every
    // piece but the last): each tool line becomes one line of the view.
    void on_progress_update(const QString& report, bool line_continues = false);
    void on_flash_success();
    void on_flash_error(const QString& error_message);
    // Ignored while the upload runs (Esc and the window's close button end up here), but for an
    // application quit the user has let stop the upload.
    void reject() override;

Q_SIGNALS:
    // The user agreed to stop the running upload; the upload's end is reported as usual.
    void stop_requested();

protected:
    // Hears an application quit while the upload runs.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(State state, const QString& status);
    // Asks whether to stop the running upload and, on Yes, asks for the stop. False when the
    // upload is to go on.
    bool ask_to_stop();
    // Shows the output that arrived since the last batch.
    void show_output();
    // The current tool line as the view shows it.
    QString shown_line() const;

    State m_state = State::Running;
    bool m_asking = false;
    bool m_stopping = false;
    // A quit the user let through: the dialog may close although the upload has not ended.
    bool m_leave_for_quit = false;
    QLabel* m_picture = nullptr;
    QLabel* m_board_name = nullptr;
    QLabel* m_board_fqbn = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;

    // Output not yet shown: whole lines, and the start of the line still coming in.
    QStringList m_pending;
    QString m_line;
    qint64 m_line_left_out = 0;
    bool m_line_open = false;    // a piece of the current line has come
    bool m_line_changed = false; // since the view last showed it
    bool m_open_in_view = false; // the view's last line is the current, unfinished one
    bool m_view_used = false;    // a line has been shown
    bool m_follow = true;        // the view stays at the end of the output
    QTimer m_batch;
};
