#pragma once

#include "hostui_export.h"
#include "models/onboard_table.h"
#include "models/onboard_table_model.h"

#include <QDialog>
#include <QList>
#include <optional>

class QButtonGroup;
class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

// Editor of the Pro keypad's on-board table: one page per layer with its buttons as tiles, and
// for the chosen button its macro type and data. Saving emits sync_to_device_requested with the
// whole table, in the order it came in; the dialog stays open while the device is written.
//
// An entry the host could not read, or did not read at the button it is shown on, is marked on
// its tile and handed back still marked (in the table's `unreadable` and `not_read`) until the
// user changes it, so that a save leaves it alone on the device. An entry the user does not
// touch comes back exactly as it was loaded. Edits count as on the keypad only once the
// write-back that carried them has succeeded (whoever runs it calls on_write_back_started, then
// on_write_back_succeeded); until then closing asks before they are dropped.
class HOSTUI_EXPORT OnboardProfileEditorDialog : public QDialog {
    Q_OBJECT
public:
    // None or an empty table opens an editor with one empty layer.
    explicit OnboardProfileEditorDialog(const std::optional<OnboardConfig>& initial_config,
                                        QWidget* parent = nullptr);
    ~OnboardProfileEditorDialog() override;

    // The table as edited.
    OnboardConfig edited_config() const { return m_model.edited_config(); }
    const OnboardTableModel& model() const { return m_model; }

    QList<int> layer_numbers() const;
    void select_layer(int layer);
    void select_button(int button);
    int current_layer() const;
    int current_button() const;
    bool is_marked_unreadable(int layer, int button) const;

    QToolButton* tile(int button) const;
    QComboBox* type_combo() const { return m_type; }
    QLineEdit* keys_edit() const { return m_keys; }
    QToolButton* keyboard_button() const { return m_keyboard; }
    QLineEdit* text_edit() const { return m_text; }
    QComboBox* media_combo() const { return m_media; }
    QComboBox* layer_action_combo() const { return m_layer_action; }
    QSpinBox* layer_target_spin() const { return m_layer_target; }
    QComboBox* mouse_button_combo() const { return m_mouse_button; }
    QSpinBox* move_x_spin() const { return m_move_x; }
    QSpinBox* move_y_spin() const { return m_move_y; }
    QSpinBox* move_wheel_spin() const { return m_move_wheel; }
    QComboBox* quantum_combo() const { return m_quantum; }
    QPushButton* clear_unreadable_button() const { return m_clear_unreadable; }
    QPushButton* save_button() const { return m_save; }

    // Close, Escape and the window's close button all come here.
    void reject() override;

    // The write-back of the table this dialog last handed over has begun; a request that is
    // refused or ignored never gets here.
    void on_write_back_started();
    // The write-back that began last has succeeded: its edits are on the keypad.
    void on_write_back_succeeded();

Q_SIGNALS:
    void sync_to_device_requested(const OnboardConfig& config);

private:
    using Entry = OnboardTableModel::Entry;

    QWidget* build_header();
    QWidget* build_grid_card();
    QWidget* build_entry_card();
    QWidget* field_page(const QString& hint, const QList<QWidget*>& fields);
    void build_layer_segments();
    void rebuild_tiles();
    void refresh_tile(int index);
    void show_entry();
    void update_changes();
    void on_type_chosen();
    void on_data_edited();
    void open_virtual_keyboard();
    void clear_unreadable_entry();
    void save();
    const Entry* current_entry() const;
    // The layer number and button of the chosen entry are set to `action`, as the user's edit.
    void edit_current_entry(const Action& action);
    Action action_from_inputs(ActionType type) const;
    QString button_name(int button) const;

    OnboardTableModel m_model;
    std::optional<OnboardConfig> m_requested; // handed over by the last Save
    std::optional<OnboardConfig> m_writing;   // what the running write-back sends
    int m_layer_index = 0;
    int m_entry_index = 0;
    bool m_loading = false;

    QFrame* m_layer_segments;
    QHBoxLayout* m_segments_layout;
    QButtonGroup* m_layer_group;
    QGridLayout* m_tile_grid;
    QButtonGroup* m_tile_group;
    QList<QToolButton*> m_tiles;
    QLabel* m_entry_title;
    QFrame* m_unreadable_note;
    QLabel* m_unreadable_text;
    QLabel* m_none_hint;
    QPushButton* m_clear_unreadable;
    QComboBox* m_type;
    QStackedWidget* m_pages;
    QLineEdit* m_keys;
    QToolButton* m_keyboard;
    QLineEdit* m_text;
    QComboBox* m_media;
    QComboBox* m_layer_action;
    QSpinBox* m_layer_target;
    QComboBox* m_mouse_button;
    QSpinBox* m_move_x;
    QSpinBox* m_move_y;
    QSpinBox* m_move_wheel;
    QComboBox* m_quantum;
    QLabel* m_changes;
    QPushButton* m_save;
};
