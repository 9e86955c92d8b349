/*
 * Shows one line of text cut to the label's width. The whole text stays in m_full, and refresh()
 * derives the visible text and the tool tip from it whenever the text, size or font changes. The
 * size hints measure m_full, never the cut text, so a squeezed label can grow back.
 */
#include "views/widgets/elided_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QtMath>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Markup in a name is shown as typed, and what is measured is what is drawn.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::set_full_text(const QString& text) {
    m_full = text;
    refresh();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    // Measured on the whole text: the one shown may be cut short, or not set yet.
    const int text = qCeil(QFontMetricsF(font()).horizontalAdvance(m_full)) + 1;
    return QSize(text + m.left() + m.right() + 2 * margin(),
                 fontMetrics().height() + m.top() + m.bottom() + 2 * margin());
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const int shortest = fontMetrics().horizontalAdvance(m_full.left(1) + QChar(0x2026));
    const QSize full = sizeHint();
    // A text shorter than its first letter plus "…" needs only its own width.
    return QSize(qMin(full.width(), shortest + m.left() + m.right() + 2 * margin()), full.height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // The style sheet's font arrives with the polish, after the text was set.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        refresh();
        updateGeometry();
    }
}

void ElidedLabel::refresh() {
    const int width = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, width);
    // QLabel::setText asks for a new layout, so unchanged text is not set again.
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_full ? QString() : m_full);
}
