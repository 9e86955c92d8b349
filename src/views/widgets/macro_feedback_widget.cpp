#include "views/widgets/macro_feedback_widget.h"

#include "views/widgets/icon_library.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

MacroFeedbackWidget::MacroFeedbackWidget(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("macroFeedback"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 16, 10);
    layout->setSpacing(12);

    // Its picture is decoded when a macro first runs: the widget starts hidden.
    m_icon = new QLabel(this);
    layout->addWidget(m_icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(tr("Running macro"), this);
    m_title->setObjectName(QStringLiteral("macroFeedbackTitle"));
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("macroFeedbackDetail"));
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    texts->addWidget(m_progress);
    layout->addLayout(texts, 1);
    setVisible(false);
}

void MacroFeedbackWidget::show_feedback(int total_steps) {
    if (m_icon->pixmap().isNull())
        m_icon->setPixmap(
            IconLibrary::file_icon(QStringLiteral(":/icons/buttons/macro.png")).pixmap(30, 30));
    m_total = qMax(0, total_steps);
    m_progress->setRange(0, qMax(1, m_total));
    m_progress->setValue(0);
    m_detail->setText(m_total == 1 ? tr("1 step") : tr("%1 steps").arg(m_total));
    setVisible(true);
}

void MacroFeedbackWidget::update_feedback(int step, const QString& description) {
    if (isHidden())
        show_feedback(m_total);
    // A report beyond the announced count widens the bar rather than overflowing it.
    const int shown = qMax(0, step);
    if (shown > m_progress->maximum())
        m_progress->setMaximum(shown);
    m_progress->setValue(shown);
    const QString position = m_total > 0 ? tr("Step %1 of %2").arg(shown).arg(qMax(m_total, shown))
                                         : tr("Step %1").arg(shown);
    m_detail->setText(description.isEmpty() ? position
                                            : position + QStringLiteral(" · ") + description);
}

void MacroFeedbackWidget::hide_feedback() {
    setVisible(false);
    m_total = 0;
}

QString MacroFeedbackWidget::detail_text() const {
    return m_detail->text();
}

int MacroFeedbackWidget::progress_value() const {
    return m_progress->value();
}

int MacroFeedbackWidget::progress_maximum() const {
    return m_progress->maximum();
}
