#pragma once

#include "hostui_export.h"

#include <QHash>
#include <QLabel>

// A label whose text wraps at word boundaries and that measures the height for each width once:
// layouts ask for the same few widths over and over (hidden editor pages included), and each
// answer of a plain QLabel lays the whole text out again.
class HOSTUI_EXPORT WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // What the heights were measured with, besides the font: any change measures again.
    struct Measured {
        QString text;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        Qt::TextFormat format = Qt::AutoText;
        bool word_wrap = true;
        bool operator==(const Measured&) const = default;
    };
    Measured measured_now() const;

    mutable Measured m_measured;
    mutable QHash<int, int> m_heights;
};
