/*
 * Draws and describes one cell of the button grid. set_button() stores a copy of the button,
 * decides whether the cell counts as in use, rebuilds the tooltip and accessible texts and
 * schedules a repaint; paintEvent() then works everything out again from that copy, the selection
 * flag and the live hover, press and focus state. An empty slot ends painting early with a plus
 * sign and a short label, while a configured one gets a centred block of icon, name and action
 * line. minimumSizeHint() and paintEvent() share fonts and margins, so a change to the block's
 * layout has to be made in both.
 */
#include "views/widgets/grid_button_widget.h"

#include "views/widgets/action_labels.h"
#include "views/widgets/icon_library.h"
#include "views/widgets/window_style.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// The cell describes just the action stored under SINGLE_CLICK; actions under other keys appear
// neither in the drawing nor in the tooltip.
Action single_click(const Button& button) {
    return button.actions.value(Button::SINGLE_CLICK);
}

// The cell's frame inside the widget, with room for the shadow below it.
constexpr QMarginsF FRAME_INSETS(3, 2, 3, 5);

// Free space above and below the icon-and-texts block, and the least icon size.
constexpr qreal BLOCK_MARGIN = 7;
constexpr qreal MIN_ICON = 26;

// minimumSizeHint() measures with this font and detail_font_of(), and paintEvent() draws with the
// same two, so the reserved height matches the drawn one.
QFont name_font_of(const QFont& base) {
    QFont f = base;
    f.setBold(true);
    f.setPointSizeF(base.pointSizeF() * 1.05);
    return f;
}

QFont detail_font_of(const QFont& base) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.88);
    return f;
}

} // namespace

GridButtonWidget::GridButtonWidget(int position, QWidget* parent)
    : QAbstractButton(parent), m_position(position), m_button(position) {
    // Makes Qt repaint the cell when the mouse enters or leaves; paintEvent() reads underMouse()
    // and would otherwise keep a stale hover look.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    refresh_texts();
}

void GridButtonWidget::set_button(const Button& button) {
    m_button = button;
    // A click on an empty slot only puts it into use; it looks configured once it has content.
    m_in_use = button.is_active && button.has_content();
    refresh_texts();
    update();
}

// The panel calls this on all its cells whenever the selection moves, so the early return limits
// repainting to the cells that change.
void GridButtonWidget::set_selected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QSize GridButtonWidget::sizeHint() const {
    return QSize(168, 138);
}

QSize GridButtonWidget::minimumSizeHint() const {
    // Tall enough for the smallest icon above the name and the action line, both whole.
    const qreal texts = QFontMetricsF(name_font_of(font())).height() + 2 +
                        QFontMetricsF(detail_font_of(font())).height();
    // The terms mirror paintEvent() at its tightest: 2 + 14 + 26 + 6 + 5 gives 53 plus the text
    // height. At that height the frame leaves 32 for icon and gap, which is exactly the 26 icon
    // and the reduced gap of 6.
    return QSize(104, qCeil(FRAME_INSETS.top() + 2 * BLOCK_MARGIN + MIN_ICON + 6 + texts +
                            FRAME_INSETS.bottom()));
}

void GridButtonWidget::refresh_texts() {
    const QString name = m_button.name.trimmed();
    const QString detail = ActionLabels::summary(single_click(m_button));
    QString tip;
    if (!m_button.is_active) {
        // Users see the position counted from 1 within the space, not the global id: position 3
        // reads "Button 4" in any space.
        tip = tr("Button %1 is not in use. Click to set it up.").arg(m_position + 1);
    } else {
        tip = name.isEmpty() ? tr("Button %1").arg(m_position + 1) : name;
        if (!detail.isEmpty())
            tip += QStringLiteral("\n") + detail;
        // is_unreadable() is false when no icon is set, so the optional holds a value wherever it
        // is dereferenced below.
        if (IconLibrary::is_unreadable(m_button.icon))
            tip +=
                QStringLiteral("\n") + tr("The icon file cannot be read: %1").arg(*m_button.icon);
    }
    setToolTip(tip);
    setAccessibleName(m_button.is_active && !name.isEmpty() ? name
                                                            : tr("Button %1").arg(m_position + 1));
    // paintEvent() draws m_button.name itself, so this text only feeds the base class.
    setText(name);
}

void GridButtonWidget::contextMenuEvent(QContextMenuEvent* event) {
    emit context_menu_requested(m_button.global_id, event->globalPos());
    // Accepting keeps the event from travelling on to the parent widget.
    event->accept();
}

void GridButtonWidget::paintEvent(QPaintEvent*) {
    using namespace WindowStyle;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const bool hover = underMouse() && isEnabled();
    const bool pressed = isDown();
    // A 168×138 cell gets a 162×131 frame. The 5 left at the bottom hold the shadow, which shifts
    // down by 3 at most, and the other sides leave room for the outer half of the 2.4 wide
    // selection border.
    const QRectF frame = QRectF(rect()).marginsRemoved(FRAME_INSETS);
    const qreal radius = 16;

    // Buttons in use sit on a soft shadow; empty slots stay flat.
    if (m_in_use) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(15, 23, 42, hover ? 26 : 14));
        p.drawRoundedRect(frame.translated(0, hover ? 3 : 2), radius, radius);
    }

    // For the fill, selection wins over pressed, and pressed over the resting colour.
    QColor fill = m_in_use ? color(Surface) : color(SurfaceSunken);
    if (m_selected)
        fill = color(AccentSoft);
    else if (pressed)
        fill = color(SurfaceHover);
    QPen border(color(Border), 1.2);
    if (!m_in_use) {
        border = QPen(hover ? color(TextMuted) : color(BorderStrong), 1.4, Qt::DashLine);
        // Dash lengths count in pen widths, so at 1.4 a dash is 5.6 long and a gap 4.2.
        border.setDashPattern({4, 3});
    } else if (hover) {
        border = QPen(color(AccentBorder), 1.4);
    }
    // Replaces the border chosen above, so a selected or focused empty slot gets a solid line
    // instead of dashes; selection wins over focus.
    if (m_selected)
        border = QPen(color(Accent), 2.4);
    else if (hasFocus())
        border = QPen(color(AccentBorder), 2.0);
    p.setPen(border);
    p.setBrush(fill);
    p.drawRoundedRect(frame, radius, radius);

    // Position inside the space, as printed on the keypad.
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.82);
    small.setBold(true);
    p.setFont(small);
    p.setPen(m_selected ? color(Accent) : color(TextFaint));
    p.drawText(frame.adjusted(12, 9, -12, -9), Qt::AlignLeft | Qt::AlignTop,
               QString::number(m_position + 1));

    const qreal ratio = devicePixelRatioF();
    if (!m_in_use) {
        const int glyph = 26;
        // Puts the glyph's lower edge 2 below the centre, so that glyph and label together look
        // centred.
        const QRectF g(frame.center().x() - glyph / 2.0, frame.center().y() - glyph + 2, glyph,
                       glyph);
        p.setOpacity(hover ? 0.9 : 0.55);
        IconLibrary::glyph(QStringLiteral("plus")).paint(&p, g.toRect());
        // Opacity stays set on the painter, so without this reset the label would be faded too.
        p.setOpacity(1.0);
        QFont f = font();
        f.setPointSizeF(font().pointSizeF() * 0.92);
        p.setFont(f);
        p.setPen(color(TextMuted));
        p.drawText(QRectF(frame.left() + 8, g.bottom() + 6, frame.width() - 16, 22),
                   Qt::AlignHCenter | Qt::AlignTop, hover ? tr("Set up") : tr("Empty"));
        return;
    }

    // Active: icon, name, and a line about the action, centred as one block.
    const QFont name_font = name_font_of(font());
    const QFont detail_font = detail_font_of(font());
    const QFontMetricsF name_metrics(name_font);
    const QFontMetricsF detail_metrics(detail_font);

    const Action action = single_click(m_button);
    const QString detail = ActionLabels::summary(action);
    // Without an action line its height and the spacing of 2 drop out, and the block is centred on
    // the name alone.
    const qreal texts =
        name_metrics.height() + (detail.isEmpty() ? 0 : 2 + detail_metrics.height());
    qreal icon_size = qBound(30.0, qMin(frame.width(), frame.height()) * 0.36, 64.0);
    qreal gap = 10;
    // In a short cell the icon gives way, so that the name and the action line stay whole.
    const qreal room = frame.height() - 2 * BLOCK_MARGIN - texts;
    // With a frame 80 high and wide enough, and texts of 34, room is 32; the icon's 30 plus 10
    // does not fit, so the gap becomes 6 and the icon 26.
    if (icon_size + gap > room) {
        gap = 6;
        icon_size = qMax(MIN_ICON, room - gap);
    }
    const qreal block = icon_size + gap + texts;
    qreal y = frame.center().y() - block / 2.0;
    const QRectF icon_rect(frame.center().x() - icon_size / 2.0, y, icon_size, icon_size);

    const QPixmap pixmap = IconLibrary::button_pixmap(m_button.icon, int(icon_size), ratio);
    if (!pixmap.isNull()) {
        // The pixmap holds device pixels and keeps its aspect ratio, so its logical size may be
        // smaller than the square: a 2:1 picture asked for at 48 comes back 48×24 and is centred.
        const QSizeF logical = pixmap.deviceIndependentSize();
        const QRectF target(icon_rect.center().x() - logical.width() / 2.0,
                            icon_rect.center().y() - logical.height() / 2.0, logical.width(),
                            logical.height());
        p.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    } else {
        // No picture (or an unreadable one): a round plate with the action's glyph, or the
        // name's initial when the button does nothing yet.
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? color(Surface) : color(SurfaceSunken));
        p.drawRoundedRect(icon_rect, icon_size * 0.28, icon_size * 0.28);
        // A null pixmap also results when no icon is set; this tells the two cases apart, so only
        // a failed file gets the image glyph and the red dot.
        const bool unreadable = IconLibrary::is_unreadable(m_button.icon);
        const QString glyph =
            unreadable ? QStringLiteral("image") : ActionLabels::glyph_name(action);
        if (!glyph.isEmpty()) {
            const qreal g = icon_size * 0.56;
            const QRectF gr(icon_rect.center().x() - g / 2, icon_rect.center().y() - g / 2, g, g);
            p.setOpacity(0.85);
            IconLibrary::glyph(glyph).paint(&p, gr.toRect());
            p.setOpacity(1.0);
        } else {
            QFont initial = font();
            initial.setBold(true);
            initial.setPointSizeF(icon_size * 0.34);
            p.setFont(initial);
            p.setPen(color(Accent));
            const QString name = m_button.name.trimmed();
            p.drawText(icon_rect, Qt::AlignCenter,
                       name.isEmpty() ? QString::number(m_position + 1) : name.left(1).toUpper());
        }
        if (unreadable) {
            p.setPen(QPen(color(Surface), 2));
            p.setBrush(color(Danger));
            p.drawEllipse(QPointF(icon_rect.right() - 3, icon_rect.top() + 3), 5, 5);
        }
    }
    // Moves from the block's top to the name line; the steps from here on must add up to the
    // heights summed in texts.
    y += icon_size + gap;

    const qreal text_width = frame.width() - 20;
    const QString name = m_button.name.trimmed().isEmpty() ? tr("Button %1").arg(m_position + 1)
                                                           : m_button.name.trimmed();
    p.setFont(name_font);
    p.setPen(color(Text));
    p.drawText(QRectF(frame.left() + 10, y, text_width, name_metrics.height()),
               Qt::AlignHCenter | Qt::AlignVCenter,
               name_metrics.elidedText(name, Qt::ElideRight, text_width));
    y += name_metrics.height() + 2;

    if (!detail.isEmpty()) {
        p.setFont(detail_font);
        p.setPen(m_selected ? color(Accent) : color(TextMuted));
        p.drawText(QRectF(frame.left() + 10, y, text_width, detail_metrics.height()),
                   Qt::AlignHCenter | Qt::AlignVCenter,
                   detail_metrics.elidedText(detail, Qt::ElideRight, text_width));
    }
}
