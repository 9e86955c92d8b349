#include "views/widgets/vertical_scroll_area.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>

namespace {
// The least height it shrinks to; below that the window itself stops shrinking.
constexpr int MIN_HEIGHT = 160;
} // namespace

VerticalScrollArea::VerticalScrollArea(QWidget* contents, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The contents are sized here rather than by QScrollArea, which gives contents with wrapped
    // text their preferred height for the width and so scrolls where everything would fit.
    setWidgetResizable(false);
    setWidget(contents);
    contents->installEventFilter(this);
    viewport()->installEventFilter(this);
}

QSize VerticalScrollArea::sizeHint() const {
    const int frame = 2 * frameWidth();
    return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(frame, frame);
}

QSize VerticalScrollArea::minimumSizeHint() const {
    const int frame = 2 * frameWidth();
    const QSize contents = widget()->minimumSizeHint();
    return QSize(contents.width() + verticalScrollBar()->sizeHint().width() + frame,
                 qMin(contents.height(), MIN_HEIGHT) + frame);
}

bool VerticalScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport() && event->type() == QEvent::Resize) {
        fit_contents();
    } else if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        // The contents' needs changed (another editor page, other texts): so do this area's.
        updateGeometry();
        fit_contents();
    }
    return QScrollArea::eventFilter(watched, event);
}

void VerticalScrollArea::fit_contents() {
    QWidget* contents = widget();
    if (contents == nullptr)
        return;
    const int width = viewport()->width();
    int needed = contents->minimumSizeHint().height();
    if (QLayout* layout = contents->layout(); layout && layout->hasHeightForWidth())
        needed = qMax(needed, layout->totalMinimumHeightForWidth(width));
    contents->resize(width, qMax(needed, viewport()->height()));
}
