#pragma once

#include "hostui_export.h"
#include "models/button.h"

#include <QTimer>
#include <QWidget>
#include <array>
#include <map>
#include <optional>

// A small picture of the keypad that lights up the key the device reports as pressed.
class HOSTUI_EXPORT MiniGridWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int CELLS = 9;
    // How long a key stays lit after a press, fading out.
    static constexpr int FLASH_MS = 700;

    explicit MiniGridWidget(QWidget* parent = nullptr);

    void update_buttons_display(const std::map<int, Button>& buttons, int active_space);
    void update_button(const Button& button);
    // Lights the key of that global id; ids outside 0-44 or outside the active space are
    // ignored.
    void trigger_feedback(int global_button_id);

    int active_space() const { return m_space; }
    // 0 (dark) to 1 (just pressed).
    qreal glow(int position) const;
    std::optional<int> last_pressed() const { return m_last; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A key was lit: its global id and the button's name (empty when it has none).
    void feedback_shown(int global_button_id, const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fade();

    int m_space = 0;
    std::array<bool, CELLS> m_active{};
    std::array<QString, CELLS> m_names;
    std::array<qreal, CELLS> m_glow{};
    std::optional<int> m_last;
    QTimer m_timer;
};
