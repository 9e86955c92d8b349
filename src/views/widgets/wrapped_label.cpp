#include "views/widgets/wrapped_label.h"

#include <QEvent>

namespace {
// Enough for the widths one layout pass tries; more means the label is being resized freely.
constexpr qsizetype MAX_WIDTHS = 16;
} // namespace

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
}

WrappedLabel::Measured WrappedLabel::measured_now() const {
    return Measured{text(),      contentsMargins(), margin(),  indent(),
                    alignment(), textFormat(),      wordWrap()};
}

int WrappedLabel::heightForWidth(int width) const {
    const Measured now = measured_now();
    if (!(now == m_measured) || m_heights.size() >= MAX_WIDTHS) {
        m_heights.clear();
        m_measured = now;
    }
    const auto it = m_heights.constFind(width);
    if (it != m_heights.constEnd())
        return *it;
    const int height = QLabel::heightForWidth(width);
    m_heights.insert(width, height);
    return height;
}

void WrappedLabel::changeEvent(QEvent* event) {
    // The style sheet's font arrives with the polish, after the text was set.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_heights.clear();
    QLabel::changeEvent(event);
}
