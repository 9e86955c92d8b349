#pragma once

#include "hostui_export.h"

#include <QMessageBox>
#include <QString>
#include <optional>

class QWidget;

// The window's small modal questions. Each dialog is its own object, so a question asked while
// another dialog is open (a device message arriving, say) simply stacks on top of it; a parent
// that goes away while the question is open takes the dialog with it.
class HOSTUI_EXPORT Prompts {
public:
    // The entered text with surrounding blanks removed; none when cancelled or left empty.
    static std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                           const QString& label, const QString& initial = {},
                                           int max_length = 64);
    // The button chosen, or NoButton when the dialog went away unanswered.
    static QMessageBox::StandardButton ask(QWidget* parent, QMessageBox::Icon icon,
                                           const QString& title, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button);
    static void message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                        const QString& text);
};
