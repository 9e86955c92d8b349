#pragma once

#include "hostui_export.h"
#include "models/button.h"
#include "services/session_service.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <map>
#include <optional>

class ButtonEditorPanel;
class ConnectionBar;
class GridPanel;
class GridPanelSignals;
class MacroFeedbackWidget;
class MiniGridWidget;
class ProfileBar;
class QLabel;
class QPushButton;
class QStatusBar;
class QSystemTrayIcon;
class SpaceSelector;

// The main window. It shows what the controllers tell it and turns the user's clicks and edits
// into its signals; it keeps no profile data of its own beyond what it shows. The panels are
// widgets of their own (views/widgets); this class lays them out and routes between them.
//
// Operations that refill lists or selections never emit the window's selection signals.
class HOSTUI_EXPORT View : public QMainWindow {
    Q_OBJECT
public:
    explicit View(QWidget* parent = nullptr);
    ~View() override;

    // Sub-objects the controllers use directly.
    ButtonEditorPanel* button_editor_panel = nullptr;
    MiniGridWidget* mini_grid_widget = nullptr;
    QStatusBar* status_bar = nullptr;
    // Clicking it, by hand or through click(), emits connect_button_clicked with the chosen port.
    QPushButton* connect_button = nullptr;
    GridPanelSignals* grid_panel_signals = nullptr;

    // The panels, for tests and the rendering tool.
    ConnectionBar* connection_bar() const { return m_connection_bar; }
    ProfileBar* profile_bar() const { return m_profile_bar; }
    SpaceSelector* space_selector() const { return m_space_selector; }
    GridPanel* grid_panel() const { return m_grid_panel; }
    MacroFeedbackWidget* macro_feedback() const { return m_macro_feedback; }
    bool has_tray() const { return m_tray != nullptr; }

    // Asks what to do with unsaved edits before the editor is taken elsewhere (or the
    // application is about to be ended by its installer); false: stay.
    bool confirm_leave_editor();

public Q_SLOTS:
    // Modal message boxes. Each call has a box of its own, so a message that arrives while
    // another is open opens on top of it and both are answered in turn.
    void show_error_message(const QString& title, const QString& message);
    void show_warning_message(const QString& title, const QString& message);
    void show_info_message(const QString& title, const QString& message);

    void on_edition_changed(Edition edition);

    void update_single_button_display(const Button& button);
    void set_selected_button_in_grid(std::optional<int> global_button_id);
    void update_button_icon_in_editor(const std::optional<QString>& icon);

    void show_macro_feedback(int total_steps);
    void update_macro_feedback(int step, const QString& description);
    void hide_macro_feedback();
    void trigger_mini_grid_feedback(int global_button_id);

    void update_ports_list(const QStringList& ports);
    void set_connection_status(bool connected, const std::optional<QString>& port = std::nullopt);
    void show_connecting_state();
    void show_disconnecting_state();

    void update_profiles_list(const QStringList& names);
    void set_active_profile(const QString& name);
    void update_buttons_display(const std::map<int, Button>& buttons, int active_space);
    void update_space_indicators(int active_space, const QStringList& space_names);

    // Brings the window back from the system tray and emits window_shown.
    void show_from_tray();

Q_SIGNALS:
    void connect_button_clicked(const QString& port);
    void update_ports_button_clicked();
    void profile_selected(const QString& name);
    void create_profile_requested(const QString& name);
    void delete_profile_requested(const QString& name);
    void rename_profile_requested(const QString& old_name, const QString& new_name);
    void space_changed(int space_index);
    void rename_space_requested(int space_index, const QString& name);
    void grid_button_clicked(int global_button_id);
    void remove_button_icon_requested(int global_button_id);
    void button_config_changed(const Button& button);
    void select_button_icon_requested(int global_button_id, const QString& source_path);
    void window_shown();
    void show_onboard_config_requested();

protected:
    void closeEvent(QCloseEvent* event) override;
    // With a tray, closing only hides the window, so an application-wide quit request (the
    // update's, after its installer started) is taken here: it asks about unsaved edits and
    // then lets the window close.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* build_header();
    QWidget* build_device_card();
    // Opens at a size and place that fit the screen's available area.
    void fit_to_screen();
    void setup_tray();
    void connect_panels();
    void show_message(int icon, const QString& title, const QString& message);
    void on_grid_clicked(int global_button_id);
    void on_feedback_shown(int global_button_id, const QString& name);

    ConnectionBar* m_connection_bar;
    ProfileBar* m_profile_bar;
    SpaceSelector* m_space_selector;
    GridPanel* m_grid_panel;
    MacroFeedbackWidget* m_macro_feedback;
    QLabel* m_last_press = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_quitting = false;
    bool m_tray_notice_shown = false;
    std::optional<std::pair<QString, QString>> m_pending_rename;
};
