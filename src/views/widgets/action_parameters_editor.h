#pragma once

#include "hostui_export.h"
#include "models/action.h"

#include <QHash>
#include <QWidget>
#include <optional>

class MacroStepsEditor;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QStackedWidget;
class QToolButton;

// The action of a button: its type and a fitting input for each type's parameters. An action
// that comes back unchanged is handed back exactly as it was loaded (parameters this editor does
// not show included); a type it cannot edit (the Pro device's own) is kept as it is.
class HOSTUI_EXPORT ActionParametersEditor : public QWidget {
    Q_OBJECT
public:
    explicit ActionParametersEditor(QWidget* parent = nullptr);

    // None: the button has no action.
    void set_action(const std::optional<Action>& action);
    // The edited action; none for "No action".
    std::optional<Action> action() const;
    // Empty when the input can be saved, else what to fix.
    QString validation_error() const;

    ActionType current_type() const;
    // Shows these key names as the combination (the virtual keyboard's result).
    void set_keys(const QStringList& keys);
    QStringList current_keys() const;

    QComboBox* type_combo() const { return m_type; }
    QLineEdit* keys_edit() const { return m_keys; }
    QToolButton* keyboard_button() const { return m_keyboard; }
    QPlainTextEdit* text_edit() const { return m_text; }
    QComboBox* media_combo() const { return m_media; }
    QLineEdit* url_edit() const { return m_url; }
    QLineEdit* program_edit() const { return m_program; }
    QToolButton* program_browse_button() const { return m_program_browse; }
    QLineEdit* command_edit() const { return m_command; }
    QLineEdit* screenshot_folder_edit() const { return m_screenshot; }
    QSpinBox* delay_spin() const { return m_delay; }
    MacroStepsEditor* macro_editor() const { return m_macro; }

Q_SIGNALS:
    void changed();
    void open_virtual_keyboard_requested(const QStringList& current_combination);

private:
    std::optional<Action> build() const;
    void select_type(ActionType type);
    void show_page_for_type();
    void browse_program();
    void browse_folder();
    QWidget* field_page(QWidget* field, QWidget* side, const QString& hint);

    QComboBox* m_type;
    QStackedWidget* m_pages;
    QHash<int, QWidget*> m_page_of_type;
    QWidget* m_none_page;
    QWidget* m_device_page;
    QLineEdit* m_keys;
    QToolButton* m_keyboard;
    QPlainTextEdit* m_text;
    QComboBox* m_media;
    QLineEdit* m_url;
    QLineEdit* m_program;
    QToolButton* m_program_browse;
    QLineEdit* m_command;
    QLineEdit* m_screenshot;
    QToolButton* m_screenshot_browse;
    QSpinBox* m_delay;
    MacroStepsEditor* m_macro;

    std::optional<Action> m_original;
    std::optional<Action> m_canonical; // what build() gave right after loading
    bool m_loading = false;
};
