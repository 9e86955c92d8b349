#pragma once

#include "hostui_export.h"
#include "models/onboard_table.h"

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
// An entry the host could not read is marked on its tile and handed back still marked (in the
// table's `unreadable`) until the user changes it, so that a save leaves it alone on the device.
// An entry the user does not touch comes back exactly as it was loaded. Closing with edits not
// yet saved asks before they are dropped.
class HOSTUI_EXPORT OnboardProfileEditorDialog : public QDialog {
    Q_OBJECT
public:
    // None or an empty table opens an editor with one empty layer.
    explicit OnboardProfileEditorDialog(const std::optional<OnboardConfig>& initial_config,
                                        QWidget* parent = nullptr);
    ~OnboardProfileEditorDialog() override;

    // The table as edited.
    OnboardConfig edited_config() const;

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

Q_SIGNALS:
    void sync_to_device_requested(const OnboardConfig& config);

private:
    struct Entry {
        int button = 0;
        Action loaded;
        Action action;
        std::optional<UnreadableEntry> unreadable; // cleared once the user changes the entry
        bool loaded_unreadable = false;

        // A mark cleared on purpose is a change too, though the action stays NONE.
        bool changed() const { return !(action == loaded) || (loaded_unreadable && !unreadable); }
    };
    struct Layer {
        int number = 0;
        QList<Entry> entries;
    };

    QWidget* build_header();
    QWidget* build_grid_card();
    QWidget* build_entry_card();
    QWidget* field_page(const QString& hint, const QList<QWidget*>& fields);
    void build_layer_segments();
    void rebuild_tiles();
    void refresh_tile(int index);
    void show_entry();
    int changed_count() const;
    void update_changes();
    void on_type_chosen();
    void on_data_edited();
    void open_virtual_keyboard();
    void clear_unreadable_entry();
    void save();
    Entry* current_entry();
    const Entry* current_entry() const;
    Action action_from_inputs(ActionType type) const;
    QString button_name(int button) const;

    QList<Layer> m_layers;
    int m_layer_index = 0;
    int m_entry_index = 0;
    bool m_loading = false;
    bool m_unsaved = false; // edits made since the last save

    QFrame* m_layer_segments;
    QHBoxLayout* m_segments_layout;
    QButtonGroup* m_layer_group;
    QGridLayout* m_tile_grid;
    QButtonGroup* m_tile_group;
    QList<QToolButton*> m_tiles;
    QLabel* m_entry_title;
    QFrame* m_unreadable_note;
    QLabel* m_unreadable_text;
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
