/*
 * Polls for the active modal widget on a timer and answers each dialog once, from a queue of
 * callbacks or with a default. The timer keeps firing inside a dialog's own event loop, which is
 * how a dialog gets answered while the code that opened it is blocked. An answer may itself open
 * another dialog, so poll() can be entered again before it returns, and its bookkeeping is ordered
 * for that.
 */
#include "support/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>
#include <QTest>

ModalAnswerer::ModalAnswerer(QObject* parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
}

ModalAnswerer::~ModalAnswerer() {
    stop();
}

void ModalAnswerer::start(int interval_ms) {
    m_timer.start(interval_ms);
}

void ModalAnswerer::stop() {
    m_timer.stop();
}

void ModalAnswerer::answer_with(Answer answer) {
    m_script.append(std::move(answer));
}

void ModalAnswerer::answer_button(QMessageBox::StandardButton button) {
    answer_with([button](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // A dialog of another type, or a box without this button, is refused: it stays open and
        // the answer keeps its place at the head of the script.
        if (!box || !box->button(button))
            return false;
        box->button(button)->click();
        return true;
    });
}

void ModalAnswerer::answer_text(const QString& text) {
    answer_with([text](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        if (!input)
            return false;
        input->setTextValue(text);
        input->accept();
        return true;
    });
}

void ModalAnswerer::answer_reject() {
    answer_with([](QWidget* dialog) {
        auto* d = qobject_cast<QDialog*>(dialog);
        if (!d)
            return false;
        d->reject();
        return true;
    });
}

void ModalAnswerer::answer_file(const QString& path) {
    answer_with([path](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files)
            return false;
        files->selectFile(path);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(files, "accept");
        return true;
    });
}

// qWait() runs the event loop, which lets the timer fire. A dialog counts from the moment it is
// recorded, just before its answer runs, so it may still be closing when this returns.
bool ModalAnswerer::wait_for(int n, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (count() < n && !deadline.hasExpired())
        QTest::qWait(5);
    return count() >= n;
}

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // A dialog already answered can stay the active modal widget until its event loop has
    // unwound; it must not be recorded or answered twice.
    m_answered.removeAll(nullptr);
    for (const QPointer<QWidget>& done : m_answered) {
        if (done == modal)
            return;
    }
    Seen seen;
    seen.class_name = QString::fromLatin1(modal->metaObject()->className());
    seen.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.text = box->text();
        seen.icon = box->icon();
    } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        seen.text = input->labelText();
    }

    // Marked before it is answered: an answer that runs code opening the next dialog (a nested
    // event loop) lets the timer find that one while this call is still on the stack.
    m_answered.append(modal);
    m_seen.append(seen);
    // The position is kept because a nested poll() may append further entries before the answer
    // returns, so the last entry need not be this one.
    const qsizetype seen_index = m_seen.size() - 1;
    bool answered = false;
    if (!m_script.isEmpty()) {
        // Taken off the script before the call, so a nested dialog gets the following answer and
        // not this one again. A refused answer goes back to the front.
        Answer answer = m_script.takeFirst();
        answered = answer(modal);
        if (!answered)
            m_script.prepend(answer);
    } else {
        answered = answer_default(modal);
    }
    if (!answered) {
        // Forgetting the dialog lets the next tick try it again, and dropping its record keeps
        // repeated tries from raising count().
        m_answered.removeAll(QPointer<QWidget>(modal));
        // The answer may have called clear(), so the index is checked first.
        if (seen_index < m_seen.size())
            m_seen.removeAt(seen_index);
    }
}

bool ModalAnswerer::answer_default(QWidget* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // Candidates in order: the configured button if the box has it, the escape button, the
        // default button, then the first button. A box with no buttons is left open.
        QAbstractButton* button = nullptr;
        if (m_default_button != QMessageBox::NoButton)
            button = box->button(m_default_button);
        if (!button)
            button = box->escapeButton();
        if (!button)
            button = box->defaultButton();
        if (!button && !box->buttons().isEmpty())
            button = box->buttons().first();
        if (!button)
            return false;
        button->click();
        return true;
    }
    if (auto* d = qobject_cast<QDialog*>(dialog)) {
        d->reject();
        return true;
    }
    return false;
}
