#pragma once

#include "hostui_export.h"

#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Shows one firmware upload: a picture of the board, the upload tool's lines as they arrive
// under a busy indicator, and how it ended. It cannot be closed while the upload runs: closing
// it then would let a reconnection reset the board in the middle of the write.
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

public Q_SLOTS:
    void on_progress_update(const QString& report);
    void on_flash_success();
    void on_flash_error(const QString& error_message);
    // Ignored while the upload runs (Esc and the window's close button end up here).
    void reject() override;

private:
    void finish(State state, const QString& status);

    State m_state = State::Running;
    QLabel* m_picture = nullptr;
    QLabel* m_board_name = nullptr;
    QLabel* m_board_fqbn = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_close = nullptr;
};
