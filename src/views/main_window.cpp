#include "views/main_window.h"

#include "views/widgets/button_editor_panel.h"
#include "views/widgets/connection_bar.h"
#include "views/widgets/grid_panel.h"
#include "views/widgets/grid_panel_signals.h"
#include "views/widgets/icon_library.h"
#include "views/widgets/macro_feedback_widget.h"
#include "views/widgets/mini_grid_widget.h"
#include "views/widgets/profile_bar.h"
#include "views/widgets/prompts.h"
#include "views/widgets/slot_guard.h"
#include "views/widgets/space_selector.h"
#include "views/widgets/vertical_scroll_area.h"
#include "views/widgets/window_style.h"
#include "views/widgets/wrapped_label.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {
VELMORA_LOGGER(logger, "velmora.views.main_window")

constexpr int EDITOR_WIDTH = 400;
// The size the window opens at where the screen has room for it.
constexpr QSize PREFERRED_SIZE(1200, 780);
// Left of the screen's available area for the window's frame and title bar.
constexpr QSize FRAME_ALLOWANCE(48, 48);
} // namespace

View::View(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(tr("Velmora"));
    setWindowIcon(IconLibrary::app_icon());
    setStyleSheet(WindowStyle::style_sheet());

    m_connection_bar = new ConnectionBar;
    m_profile_bar = new ProfileBar;
    m_space_selector = new SpaceSelector;
    m_grid_panel = new GridPanel;
    m_macro_feedback = new MacroFeedbackWidget;
    button_editor_panel = new ButtonEditorPanel;
    mini_grid_widget = new MiniGridWidget;
    connect_button = m_connection_bar->connect_button();
    grid_panel_signals = m_grid_panel->panel_signals();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    auto* page = new QVBoxLayout(central);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(build_header());

    auto* body = new QVBoxLayout;
    body->setContentsMargins(22, 16, 22, 18);
    body->setSpacing(14);
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(16);
    toolbar->addWidget(m_profile_bar);
    toolbar->addStretch(1);
    toolbar->addWidget(m_space_selector);
    body->addLayout(toolbar);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    auto* left_column = new QWidget;
    left_column->setObjectName(QStringLiteral("leftColumn"));
    auto* left = new QVBoxLayout(left_column);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(14);
    left->addWidget(m_grid_panel, 1);
    left->addWidget(build_device_card());
    columns->addWidget(new VerticalScrollArea(left_column), 1);
    button_editor_panel->setFixedWidth(EDITOR_WIDTH);
    columns->addWidget(button_editor_panel);
    body->addLayout(columns, 1);
    page->addLayout(body, 1);
    setCentralWidget(central);

    status_bar = new QStatusBar(this);
    status_bar->setObjectName(QStringLiteral("statusBar"));
    status_bar->setSizeGripEnabled(false);
    status_bar->setContentsMargins(14, 0, 14, 0);
    setStatusBar(status_bar);

    connect_panels();
    setup_tray();
    fit_to_screen();
}

void View::fit_to_screen() {
    // The minimum comes from the layouts, so nothing is ever squeezed below what it needs to be
    // drawn whole; on a short screen the columns scroll instead.
    const QRect available = screen()->availableGeometry();
    const QSize size =
        PREFERRED_SIZE.boundedTo(available.size() - FRAME_ALLOWANCE).expandedTo(minimumSizeHint());
    resize(size);
    move(available.left() + qMax(0, (available.width() - size.width()) / 2),
         available.top() +
             qMax(0, (available.height() - size.height() - FRAME_ALLOWANCE.height()) / 2));
}

View::~View() = default;

QWidget* View::build_header() {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("header"));
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(22, 12, 22, 12);
    layout->setSpacing(12);
    auto* logo = new QLabel(header);
    logo->setPixmap(IconLibrary::app_icon().pixmap(36, 36));
    layout->addWidget(logo);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(tr("Velmora"), header);
    title->setObjectName(QStringLiteral("appTitle"));
    auto* subtitle = new QLabel(tr("Macro keypad companion"), header);
    subtitle->setObjectName(QStringLiteral("appSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    layout->addLayout(titles);
    layout->addStretch(1);
    layout->addWidget(m_connection_bar);
    return header;
}

QWidget* View::build_device_card() {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(18);
    layout->addWidget(mini_grid_widget, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* caption = new QLabel(tr("LIVE KEYPAD"), card);
    caption->setProperty("role", QStringLiteral("caption"));
    auto* heading = new QLabel(tr("Key presses"), card);
    heading->setProperty("role", QStringLiteral("heading"));
    m_last_press =
        new WrappedLabel(tr("Press a key on your keypad to see it light up here."), card);
    m_last_press->setObjectName(QStringLiteral("lastPressLabel"));
    m_last_press->setProperty("role", QStringLiteral("muted"));
    texts->addStretch(1);
    texts->addWidget(caption);
    texts->addWidget(heading);
    texts->addWidget(m_last_press);
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    // A running macro shows its progress beside the keypad that started it.
    m_macro_feedback->setMinimumWidth(300);
    layout->addWidget(m_macro_feedback, 1, Qt::AlignVCenter);
    return card;
}

void View::connect_panels() {
    connect(m_connection_bar, &ConnectionBar::connect_clicked, this, [this](const QString& port) {
        guard_slot(logger(), "connect", [&] { emit connect_button_clicked(port); });
    });
    connect(m_connection_bar, &ConnectionBar::refresh_clicked, this, [this] {
        guard_slot(logger(), "refresh ports", [&] { emit update_ports_button_clicked(); });
    });
    connect(m_connection_bar, &ConnectionBar::onboard_config_clicked, this, [this] {
        guard_slot(logger(), "on-board config", [&] { emit show_onboard_config_requested(); });
    });

    connect(m_profile_bar, &ProfileBar::profile_chosen, this, [this](const QString& name) {
        guard_slot(logger(), "profile chosen", [&] {
            if (confirm_leave_editor())
                emit profile_selected(name);
        });
    });
    connect(m_profile_bar, &ProfileBar::create_requested, this, [this](const QString& name) {
        guard_slot(logger(), "create profile", [&] {
            if (confirm_leave_editor())
                emit create_profile_requested(name);
        });
    });
    connect(m_profile_bar, &ProfileBar::rename_requested, this,
            [this](const QString& old_name, const QString& new_name) {
                guard_slot(logger(), "rename profile", [&] {
                    // The renamed profile is loaded again under its new name; the editor's
                    // button still belongs to it.
                    m_pending_rename = std::make_pair(old_name, new_name);
                    emit rename_profile_requested(old_name, new_name);
                });
                m_pending_rename.reset();
            });
    connect(m_profile_bar, &ProfileBar::delete_requested, this, [this](const QString& name) {
        guard_slot(logger(), "delete profile", [&] { emit delete_profile_requested(name); });
    });

    connect(m_space_selector, &SpaceSelector::space_chosen, this, [this](int index) {
        guard_slot(logger(), "space chosen", [&] {
            if (confirm_leave_editor())
                emit space_changed(index);
        });
    });
    connect(m_space_selector, &SpaceSelector::rename_requested, this,
            [this](int index, const QString& name) {
                guard_slot(logger(), "rename space",
                           [&] { emit rename_space_requested(index, name); });
            });

    connect(m_grid_panel, &GridPanel::button_clicked, this,
            [this](int id) { guard_slot(logger(), "grid click", [&] { on_grid_clicked(id); }); });

    connect(button_editor_panel, &ButtonEditorPanel::button_config_changed, this,
            [this](const Button& button) {
                guard_slot(logger(), "button saved", [&] { emit button_config_changed(button); });
            });
    connect(button_editor_panel, &ButtonEditorPanel::select_button_icon_requested, this,
            [this](int id, const QString& path) {
                guard_slot(logger(), "icon chosen",
                           [&] { emit select_button_icon_requested(id, path); });
            });
    connect(button_editor_panel, &ButtonEditorPanel::remove_button_icon_requested, this,
            [this](int id) {
                guard_slot(logger(), "icon removed",
                           [&] { emit remove_button_icon_requested(id); });
            });

    connect(mini_grid_widget, &MiniGridWidget::feedback_shown, this,
            [this](int id, const QString& name) {
                guard_slot(logger(), "key feedback", [&] { on_feedback_shown(id, name); });
            });
}

void View::setup_tray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(IconLibrary::app_icon(), this);
    m_tray->setToolTip(tr("Velmora"));
    auto* menu = new QMenu(this);
    QAction* show_action = menu->addAction(tr("Show Velmora"));
    menu->addSeparator();
    QAction* quit_action = menu->addAction(tr("Quit"));
    connect(show_action, &QAction::triggered, this,
            [this] { guard_slot(logger(), "tray show", [&] { show_from_tray(); }); });
    connect(quit_action, &QAction::triggered, this, [this] {
        guard_slot(logger(), "tray quit", [&] {
            if (!confirm_leave_editor())
                return;
            m_quitting = true;
            close();
            QCoreApplication::quit();
            // An accepted quit has closed every window by now. A refused one (a firmware upload
            // the user lets go on) leaves the application running with the window in the tray,
            // where closing it or quitting later asks as usual.
            m_quitting = false;
        });
    });
    m_tray->setContextMenu(menu);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                guard_slot(logger(), "tray activation", [&] {
                    if (reason != QSystemTrayIcon::Trigger &&
                        reason != QSystemTrayIcon::DoubleClick)
                        return;
                    if (isHidden() || isMinimized())
                        show_from_tray();
                    else
                        activateWindow();
                });
            });
    m_tray->show();
    QCoreApplication::instance()->installEventFilter(this);
}

bool View::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && !m_quitting) {
        bool refused = false;
        guard_slot(logger(), "quit request", [&] {
            if (!confirm_leave_editor())
                refused = true;
            else
                m_quitting = true;
        });
        if (refused)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void View::closeEvent(QCloseEvent* event) {
    if (m_tray && m_tray->isVisible() && !m_quitting) {
        // Closing keeps the application running in the tray, so key presses on the keypad
        // still do their work.
        hide();
        event->ignore();
        if (!m_tray_notice_shown) {
            m_tray_notice_shown = true;
            m_tray->showMessage(tr("Velmora is still running"),
                                tr("Your keypad keeps working. Click the tray icon to open the "
                                   "window again, or choose Quit from its menu."),
                                QSystemTrayIcon::Information, 5000);
        }
        return;
    }
    // Closing without a tray ends the application: unsaved edits get the same question as
    // moving to another button. The tray's Quit has asked already.
    if (!m_quitting && !confirm_leave_editor()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void View::show_from_tray() {
    guard_slot(logger(), "show window", [&] {
        if (isMinimized())
            showNormal();
        else
            show();
        raise();
        activateWindow();
        emit window_shown();
    });
}

// ---- messages -------------------------------------------------------------------------------

void View::show_message(int icon, const QString& title, const QString& message) {
    guard_slot(logger(), "message",
               [&] { Prompts::message(this, QMessageBox::Icon(icon), title, message); });
}

void View::show_error_message(const QString& title, const QString& message) {
    show_message(QMessageBox::Critical, title, message);
}

void View::show_warning_message(const QString& title, const QString& message) {
    show_message(QMessageBox::Warning, title, message);
}

void View::show_info_message(const QString& title, const QString& message) {
    show_message(QMessageBox::Information, title, message);
}

// ---- connection -----------------------------------------------------------------------------

void View::on_edition_changed(Edition edition) {
    m_connection_bar->set_edition(edition);
}

void View::update_ports_list(const QStringList& ports) {
    m_connection_bar->set_ports(ports);
}

void View::set_connection_status(bool connected, const std::optional<QString>& port) {
    m_connection_bar->set_connected(connected, port);
}

void View::show_connecting_state() {
    m_connection_bar->show_connecting();
}

void View::show_disconnecting_state() {
    m_connection_bar->show_disconnecting();
}

// ---- profiles and spaces --------------------------------------------------------------------

void View::update_profiles_list(const QStringList& names) {
    m_profile_bar->set_profiles(names);
}

void View::set_active_profile(const QString& name) {
    const QString previous = m_profile_bar->active();
    const bool renamed =
        m_pending_rename && m_pending_rename->first == previous && m_pending_rename->second == name;
    if (name != previous && !renamed) {
        // Another profile's buttons: what the editor holds belongs to the old one, and saving it
        // now would write it into the new one.
        button_editor_panel->set_button_selected_state(false);
        m_grid_panel->set_selected(std::nullopt);
    }
    m_profile_bar->set_active(name);
    setWindowTitle(name.isEmpty() ? tr("Velmora") : tr("%1 — Velmora").arg(name));
}

void View::update_buttons_display(const std::map<int, Button>& buttons, int active_space) {
    m_grid_panel->set_buttons(buttons, active_space);
    // The editor shows a button of the space on screen. Edits that are not saved stay (only a
    // switch from the keypad gets here with some, and they still belong to their button).
    const std::optional<int> shown = button_editor_panel->current_button_id();
    if (shown && *shown / GridPanel::CELLS != active_space &&
        !button_editor_panel->has_unsaved_changes()) {
        button_editor_panel->set_button_selected_state(false);
        m_grid_panel->set_selected(std::nullopt);
    }
    if (const std::optional<int> id = button_editor_panel->current_button_id()) {
        const auto it = buttons.find(*id);
        if (it != buttons.end())
            button_editor_panel->apply_external_update(it->second);
    }
}

void View::update_space_indicators(int active_space, const QStringList& space_names) {
    m_space_selector->set_spaces(active_space, space_names);
}

// ---- buttons --------------------------------------------------------------------------------

void View::update_single_button_display(const Button& button) {
    m_grid_panel->update_button(button);
    mini_grid_widget->update_button(button);
    button_editor_panel->apply_external_update(button);
}

void View::set_selected_button_in_grid(std::optional<int> global_button_id) {
    m_grid_panel->set_selected(global_button_id);
}

void View::update_button_icon_in_editor(const std::optional<QString>& icon) {
    button_editor_panel->set_icon(icon);
}

void View::on_grid_clicked(int global_button_id) {
    const std::optional<int> current = button_editor_panel->current_button_id();
    if (current && *current == global_button_id && button_editor_panel->has_unsaved_changes())
        return; // already open with edits; loading it again would throw them away
    if (!(current && *current == global_button_id) && !confirm_leave_editor())
        return;
    emit grid_button_clicked(global_button_id);
}

bool View::confirm_leave_editor() {
    if (!button_editor_panel->has_unsaved_changes())
        return true;
    const Button edited = button_editor_panel->edited_button();
    const QString name = edited.name.trimmed().isEmpty()
                             ? tr("Button %1").arg(edited.global_id % 9 + 1)
                             : edited.name.trimmed();
    const QMessageBox::StandardButton answer = Prompts::ask(
        this, QMessageBox::Question, tr("Unsaved changes"),
        tr("\"%1\" has changes that are not saved yet.").arg(name),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    switch (answer) {
    case QMessageBox::Save:
        return button_editor_panel->save();
    case QMessageBox::Discard:
        button_editor_panel->revert();
        return true;
    default:
        return false;
    }
}

// ---- feedback -------------------------------------------------------------------------------

void View::show_macro_feedback(int total_steps) {
    m_macro_feedback->show_feedback(total_steps);
}

void View::update_macro_feedback(int step, const QString& description) {
    m_macro_feedback->update_feedback(step, description);
}

void View::hide_macro_feedback() {
    m_macro_feedback->hide_feedback();
}

void View::trigger_mini_grid_feedback(int global_button_id) {
    mini_grid_widget->trigger_feedback(global_button_id);
}

void View::on_feedback_shown(int global_button_id, const QString& name) {
    const int key = global_button_id % 9 + 1;
    // A long name is cut short, so the line never needs more room than the card has.
    const QString shown = m_last_press->fontMetrics().elidedText(name, Qt::ElideRight, 120);
    m_last_press->setText(name.isEmpty() ? tr("Last press: key %1").arg(key)
                                         : tr("Last press: %1 (key %2)").arg(shown).arg(key));
    m_last_press->setToolTip(shown == name ? QString() : name);
}
