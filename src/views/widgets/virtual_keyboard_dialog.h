#pragma once

#include "hostui_export.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QToolButton;

// An on-screen keyboard for building a key combination: modifiers toggle, one other key
// completes the combination. Keys carry the names the action executor understands. Accepting
// emits combination_selected with the chosen names (modifiers first).
class HOSTUI_EXPORT VirtualKeyboardDialog : public QDialog {
    Q_OBJECT
public:
    explicit VirtualKeyboardDialog(const QStringList& current_combination,
                                   QWidget* parent = nullptr);

    // The combination as it stands: modifiers in the order Ctrl, Shift, Alt, Cmd, then the key.
    QStringList combination() const;
    // The on-screen key of that name (any case); null when the keyboard has none.
    QToolButton* key_button(const QString& name) const;
    QStringList key_names() const { return m_buttons.keys(); }
    QPushButton* accept_button() const { return m_accept; }
    QPushButton* clear_button() const { return m_clear; }

    void accept() override;

Q_SIGNALS:
    void combination_selected(const QStringList& keys);

private:
    struct Key {
        QString name;
        QString label;
        qreal width = 1.0;
    };
    QWidget* key_row(const QList<Key>& keys, QWidget* parent, int unit);
    QWidget* build_main_block(QWidget* parent);
    QWidget* build_side_block(QWidget* parent);
    void on_key_clicked(const QString& name);
    void clear();
    void refresh();

    QHash<QString, QToolButton*> m_buttons; // canonical name -> key
    QStringList m_modifiers;                // chosen, any order
    QString m_main;                         // chosen non-modifier key, may be one with no key here
    QLabel* m_display;
    QPushButton* m_accept;
    QPushButton* m_clear;
};
