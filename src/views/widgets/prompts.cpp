/*
 * Runs each question as a modal dialog in a nested event loop and hands the answer back as a
 * return value. The parent can be destroyed during exec() and take the dialog with it, so a
 * QPointer watches the dialog and is checked before an answer is read.
 */
#include "views/widgets/prompts.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>

std::optional<QString> Prompts::ask_text(QWidget* parent, const QString& title,
                                         const QString& label, const QString& initial,
                                         int max_length) {
    QPointer<QInputDialog> dialog = new QInputDialog(parent);
    dialog->setObjectName(QStringLiteral("textPrompt"));
    dialog->setWindowTitle(title);
    dialog->setLabelText(label);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextValue(initial);
    // The limit is set on the dialog's inner line edit, and it also cuts an initial text that is
    // longer than max_length.
    if (auto* edit = dialog->findChild<QLineEdit*>())
        edit->setMaxLength(max_length);
    const int result = dialog->exec();
    if (!dialog)
        return std::nullopt;
    // Text is read before the dialog is deleted. An entry of blanks alone trims to empty and
    // counts as cancelled.
    const QString text = dialog->textValue().trimmed();
    delete dialog;
    if (result != QDialog::Accepted || text.isEmpty())
        return std::nullopt;
    return text;
}

QMessageBox::StandardButton Prompts::ask(QWidget* parent, QMessageBox::Icon icon,
                                         const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) {
    QPointer<QMessageBox> box = new QMessageBox(icon, title, text, buttons, parent);
    box->setDefaultButton(default_button);
    box->exec();
    if (!box)
        return QMessageBox::NoButton;
    // The clicked button belongs to the box, so it is translated to its enum value before the box
    // is deleted.
    const QMessageBox::StandardButton answer = box->standardButton(box->clickedButton());
    delete box;
    return answer;
}

void Prompts::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text) {
    QPointer<QMessageBox> box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->exec();
    delete box; // QPointer: nothing to do if the parent already took it away
}
