#pragma once

#include "hostui_export.h"

#include <QScrollArea>

// Holds a column of the window: on a screen too short for it the column scrolls up and down
// instead of being squeezed until its contents overlap. It never scrolls sideways: it is as wide
// as its contents need, with room for the scroll bar.
class HOSTUI_EXPORT VerticalScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit VerticalScrollArea(QWidget* contents, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The contents take the viewport's width and at least its height.
    void fit_contents();
};
