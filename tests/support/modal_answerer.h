#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

// Answers modal dialogs in tests. While running it looks for QApplication::activeModalWidget()
// on a short timer; each new modal dialog is recorded (class, title, text, icon) and answered by
// the next scripted answer, or by the default answer when the script is used up.
//
//   ModalAnswerer answerer;
//   answerer.answer_text("Work");                    // a QInputDialog: type this, press OK
//   answerer.answer_button(QMessageBox::Yes);        // then a QMessageBox: press Yes
//   answerer.start();
//   ... the code that opens the dialogs ...
//   QCOMPARE(answerer.seen().size(), 2);
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    struct Seen {
        QString class_name;
        QString title;
        QString text; // a message box's text or an input dialog's label
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };
    // Answers the dialog; return false to leave it open (the dialog is then tried again).
    using Answer = std::function<bool(QWidget* dialog)>;

    explicit ModalAnswerer(QObject* parent = nullptr);
    ~ModalAnswerer() override;

    void start(int interval_ms = 10);
    void stop();

    // Scripted answers, used in order, one per dialog.
    void answer_with(Answer answer);
    void answer_button(QMessageBox::StandardButton button);
    void answer_text(const QString& text);
    void answer_reject();
    // For a QFileDialog: select this path and accept.
    void answer_file(const QString& path);

    // What a dialog gets when no scripted answer is left: a message box's escape or default
    // button (or this button when set), a rejection for any other dialog.
    void set_default_button(QMessageBox::StandardButton button) { m_default_button = button; }

    const QList<Seen>& seen() const { return m_seen; }
    int count() const { return int(m_seen.size()); }
    // Spins the event loop until count() reaches n or the time is up.
    bool wait_for(int n, int timeout_ms = 5000);
    void clear() { m_seen.clear(); }

private:
    void poll();
    bool answer_default(QWidget* dialog);

    QTimer m_timer;
    QList<Answer> m_script;
    QList<Seen> m_seen;
    QList<QPointer<QWidget>> m_answered;
    QMessageBox::StandardButton m_default_button = QMessageBox::NoButton;
};
