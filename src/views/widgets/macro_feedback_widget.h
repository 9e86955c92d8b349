#pragma once

#include "hostui_export.h"

#include <QFrame>

class QLabel;
class QProgressBar;

// The strip that follows a running macro: how many steps it has, which one ran last.
class HOSTUI_EXPORT MacroFeedbackWidget : public QFrame {
    Q_OBJECT
public:
    explicit MacroFeedbackWidget(QWidget* parent = nullptr);

    // total_steps: the number of steps of the macro that started.
    void show_feedback(int total_steps);
    // step: the number of the step that has run (counting from 1); description: what it did.
    void update_feedback(int step, const QString& description);
    void hide_feedback();

    QString detail_text() const;
    int progress_value() const;
    int progress_maximum() const;

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_detail;
    QProgressBar* m_progress;
    int m_total = 0;
};
