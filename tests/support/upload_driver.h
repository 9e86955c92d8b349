#pragma once

#include "views/widgets/flash_progress_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

// Acts on the firmware upload's progress dialogs, next to a ModalAnswerer that answers the
// message boxes (its default answer, a rejection, leaves a running upload's dialog open).
//
// Each step is tried on the progress dialog in front until it returns true, in order; a step
// may itself start an upload, whose dialog then gets the next step. Once no step is left, a
// dialog whose upload has ended is closed. Every dialog's lines and state are recorded when it
// closes, whoever closes it.
class UploadDriver : public QObject {
public:
    using Step = std::function<bool(FlashProgressDialog* dialog)>;

    UploadDriver() {
        qApp->installEventFilter(this);
        schedule();
    }
    ~UploadDriver() override { qApp->removeEventFilter(this); }

    void then(Step step) { m_steps.append(std::move(step)); }

    static QStringList lines(FlashProgressDialog* dialog) {
        const QString text =
            dialog->findChild<QPlainTextEdit*>(QStringLiteral("flashLog"))->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    QList<QStringList> closed_logs;
    QList<FlashProgressDialog::State> closed_states;
    // "<title> / <text> (upload running|succeeded|failed)".
    QStringList boxes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(watched)) {
                static const char* const states[] = {"running", "succeeded", "failed"};
                m_tracked.removeAll(nullptr);
                const QString state = m_tracked.isEmpty()
                                          ? QStringLiteral("none")
                                          : QLatin1String(states[int(m_tracked.last()->state())]);
                boxes.append(box->windowTitle() + QStringLiteral(" / ") + box->text() +
                             QStringLiteral(" (upload ") + state + QLatin1Char(')'));
            }
            auto* dialog = qobject_cast<FlashProgressDialog*>(watched);
            if (dialog && !m_tracked.contains(dialog)) {
                m_tracked.append(dialog);
                connect(dialog, &QDialog::finished, this, [this, dialog] {
                    closed_logs.append(lines(dialog));
                    closed_states.append(dialog->state());
                });
            }
        }
        return false;
    }

private:
    // A new single-shot timer each time: Qt never re-enters a timer that is still being
    // handled, and a step's nested upload needs the next poll while that step runs.
    void schedule() { QTimer::singleShot(10, this, &UploadDriver::poll); }

    void poll() {
        schedule();
        auto* dialog = qobject_cast<FlashProgressDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (!m_steps.isEmpty()) {
            // Taken off first, so that a step that opens another dialog leaves that one the
            // next step.
            Step step = m_steps.takeFirst();
            if (!step(dialog))
                m_steps.prepend(std::move(step));
            return;
        }
        if (dialog->state() != FlashProgressDialog::State::Running)
            dialog->close();
    }

    QList<Step> m_steps;
    QList<QPointer<FlashProgressDialog>> m_tracked;
};
