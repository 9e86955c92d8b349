#pragma once

#include "hostui_export.h"

#include <QLabel>

// A one-line label for a name of any length: what does not fit its width ends in "…", and the
// whole text is then its tool tip. It asks for the whole text's width but can be squeezed.
class HOSTUI_EXPORT ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void set_full_text(const QString& text);
    bool is_elided() const { return text() != m_full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    QString m_full;
};
