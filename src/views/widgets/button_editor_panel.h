#pragma once

#include "hostui_export.h"
#include "models/button.h"

#include <QFrame>
#include <QHash>
#include <optional>

class ActionParametersEditor;
class ElidedLabel;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

// Editor of the selected button: name, whether it is in use, icon, and action. Save hands the
// edited button out through button_config_changed.
//
// The editor remembers the button as last loaded or saved. When that button changes from outside
// (a paste onto it, a new icon), the fields that changed there take the new content while the
// user's unsaved edits of other fields stay, so a later save never writes old content back.
class HOSTUI_EXPORT ButtonEditorPanel : public QFrame {
    Q_OBJECT
public:
    explicit ButtonEditorPanel(QWidget* parent = nullptr);

    void load_button_config(const Button& button);
    // False empties the editor (no button selected); true shows the loaded button again.
    void set_button_selected_state(bool selected);
    bool is_button_selected() const { return m_selected && m_current.has_value(); }

    std::optional<int> current_button_id() const;
    // The button as Save would hand it out.
    Button edited_button() const;
    bool has_unsaved_changes() const;

    // The same button as stored now; merged as described above. Another id is ignored.
    void apply_external_update(const Button& button);
    void set_icon(const std::optional<QString>& icon);

    // Emits button_config_changed when the input is valid; false (and the reason shown) if not.
    // True only once the save was taken: the receiver hands the stored button back through
    // apply_external_update before it returns, or empties the editor. A save that failed leaves
    // the edit here, still unsaved, and gives false.
    bool save();
    void revert();

    QLineEdit* name_edit() const { return m_name; }
    QCheckBox* active_check() const { return m_active; }
    ActionParametersEditor* parameters_editor() const { return m_parameters; }
    QPushButton* save_button() const { return m_save; }
    QPushButton* revert_button() const { return m_revert; }
    QToolButton* choose_icon_button() const { return m_choose_icon; }
    QToolButton* remove_icon_button() const { return m_remove_icon; }
    // The built-in picture's entry in the icon menu; null for an unknown path.
    QToolButton* builtin_icon_button(const QString& resource_path);
    QAction* icon_from_file_action() const { return m_icon_from_file; }
    QString validation_text() const;

public Q_SLOTS:
    // The virtual keyboard's result: the key names of the combination.
    void update_keystroke_display(const QStringList& keys);

Q_SIGNALS:
    void button_config_changed(const Button& button);
    void open_virtual_keyboard_requested(const QStringList& current_combination);
    void select_button_icon_requested(int global_button_id, const QString& source_path);
    void remove_button_icon_requested(int global_button_id);
    void unsaved_changes_changed(bool unsaved);

private:
    QMenu* build_icon_menu();
    void build_builtin_icons();
    void choose_icon_file();
    void show_header();
    void show_icon();
    void refresh_state();

    QStackedWidget* m_stack;
    QWidget* m_placeholder;
    QWidget* m_form;
    QWidget* m_form_page; // m_form, scrolled when the window is short, and Save and Revert
    ElidedLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_unsaved;
    QLabel* m_icon_preview;
    QToolButton* m_choose_icon;
    QToolButton* m_remove_icon;
    QMenu* m_icon_menu = nullptr;
    QAction* m_icon_from_file = nullptr;
    QHash<QString, QToolButton*> m_builtin_buttons;
    QLineEdit* m_name;
    QCheckBox* m_active;
    ActionParametersEditor* m_parameters;
    QLabel* m_validation;
    QPushButton* m_save;
    QPushButton* m_revert;

    std::optional<Button> m_current; // as last loaded or saved
    bool m_selected = false;
    bool m_loading = false;
    bool m_was_unsaved = false;
    bool m_show_validation = false;
};
