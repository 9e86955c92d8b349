/*
 * Draws one space of a keypad as nine keys and a navigation pair, and lets a pressed key glow and
 * fade. Button updates fill the active flags and names for the space on show; a press sets that
 * key's glow to 1 and starts the timer. Timer ticks lower the glow and ask for a repaint, and
 * painting only reads this state. A global id becomes a cell by subtracting nine times the space,
 * so the space last set decides which updates and presses are accepted.
 */
#include "views/widgets/mini_grid_widget.h"

#include "views/widgets/slot_guard.h"
#include "views/widgets/window_style.h"

#include <QPainter>

namespace {
VELMORA_LOGGER(logger, "velmora.views.widgets.mini_grid_widget")

constexpr int KEY = 26;
constexpr int GAP = 7;
constexpr int PAD = 12;
constexpr int NAV = 12;
constexpr int TICK_MS = 16;

// Lit as configured, as the grid draws it: a slot that is only in use stays dark.
bool in_use(const Button& button) {
    return button.is_active && button.has_content();
}

// Blends each channel in a straight line: t = 0 gives a, t = 1 gives b. The painter passes the
// glow as t, so a fading key slides back to its base colour.
QColor mix(const QColor& a, const QColor& b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                            a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}
} // namespace

MiniGridWidget::MiniGridWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("miniGrid"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(tr("Your keypad: a key lights up when you press it"));
    m_timer.setInterval(TICK_MS);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { guard_slot(logger(), "mini grid fade", [&] { fade(); }); });
}

QSize MiniGridWidget::sizeHint() const {
    // Three keys, two gaps and the padding give 3 * 26 + 2 * 7 + 2 * 12 = 116; the navigation row
    // brings the height to 135.
    const int side = 3 * KEY + 2 * GAP + 2 * PAD;
    return QSize(side, side + NAV + GAP);
}

QSize MiniGridWidget::minimumSizeHint() const {
    return sizeHint();
}

void MiniGridWidget::update_buttons_display(const std::map<int, Button>& buttons,
                                            int active_space) {
    // Glow is stored per cell, so without this a fading key would carry over to the same cell of
    // the new space.
    if (active_space != m_space)
        m_glow.fill(0);
    m_space = qBound(0, active_space, 4);
    for (int position = 0; position < CELLS; ++position) {
        const auto it = buttons.find(m_space * CELLS + position);
        m_active[position] = it != buttons.end() && in_use(it->second);
        m_names[position] = it != buttons.end() ? it->second.name.trimmed() : QString();
    }
    update();
}

void MiniGridWidget::update_button(const Button& button) {
    // With space 2 on show, id 20 gives 20 - 18 = 2; an id from another space falls outside 0-8
    // and is dropped.
    const int position = button.global_id - m_space * CELLS;
    if (position < 0 || position >= CELLS)
        return;
    m_active[position] = in_use(button);
    m_names[position] = button.name.trimmed();
    update();
}

void MiniGridWidget::trigger_feedback(int global_button_id) {
    if (global_button_id < 0 || global_button_id >= 5 * CELLS)
        return;
    const int position = global_button_id - m_space * CELLS;
    if (position < 0 || position >= CELLS)
        return;
    m_glow[position] = 1.0;
    m_last = global_button_id;
    // A press during another key's fade joins the running timer; starting it again would push back
    // the tick that key is waiting for.
    if (!m_timer.isActive())
        m_timer.start();
    update();
    emit feedback_shown(global_button_id, m_names[position]);
}

qreal MiniGridWidget::glow(int position) const {
    return position >= 0 && position < CELLS ? m_glow[position] : 0.0;
}

void MiniGridWidget::fade() {
    bool any = false;
    for (qreal& g : m_glow) {
        // A tick takes off 16 / 700, about 0.023, so a full glow reaches 0 on the 44th tick, and
        // the floor stops that last step from going negative.
        g = qMax(0.0, g - qreal(TICK_MS) / FLASH_MS);
        any |= g > 0;
    }
    if (!any)
        m_timer.stop();
    update();
}

void MiniGridWidget::paintEvent(QPaintEvent*) {
    using namespace WindowStyle;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize hint = sizeHint();
    const QRectF body(0.5, 0.5, hint.width() - 1, hint.height() - 1);
    QLinearGradient shell(body.topLeft(), body.bottomLeft());
    shell.setColorAt(0, QColor(0x33, 0x41, 0x55));
    shell.setColorAt(1, QColor(0x1E, 0x29, 0x3B));
    p.setPen(QPen(QColor(0x0F, 0x17, 0x2A), 1));
    p.setBrush(shell);
    p.drawRoundedRect(body, 14, 14);

    const QColor lit = QColor(0xA5, 0xB4, 0xFC);
    for (int position = 0; position < CELLS; ++position) {
        // Cell 5 is column 2, row 1, so x = 12 + 2 * 33 = 78 and y = 12 + 33 = 45.
        const QRectF key(PAD + (position % 3) * (KEY + GAP), PAD + (position / 3) * (KEY + GAP),
                         KEY, KEY);
        const QColor base =
            m_active[position] ? QColor(0xE2, 0xE8, 0xF0) : QColor(0x47, 0x55, 0x69);
        const qreal g = m_glow[position];
        if (g > 0) {
            // A halo around the pressed key, strongest right after the press.
            p.setPen(Qt::NoPen);
            QColor halo = lit;
            halo.setAlphaF(0.45 * g);
            p.setBrush(halo);
            p.drawRoundedRect(key.adjusted(-3, -3, 3, 3), 9, 9);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(mix(base, QColor(0x63, 0x66, 0xF1), g));
        p.drawRoundedRect(key, 6, 6);
    }
    // The two navigation keys under the grid.
    const qreal nav_y = PAD + 3 * KEY + 2 * GAP + GAP - 1;
    // (78 + 14 - 7) / 2 = 42.5, so the two keys and the gap between them span the same 92 as the
    // grid above.
    const qreal nav_w = (3 * KEY + 2 * GAP - GAP) / 2.0;
    p.setBrush(QColor(0x64, 0x74, 0x8B));
    p.drawRoundedRect(QRectF(PAD, nav_y, nav_w, NAV - 2), 5, 5);
    p.drawRoundedRect(QRectF(PAD + nav_w + GAP, nav_y, nav_w, NAV - 2), 5, 5);
}
