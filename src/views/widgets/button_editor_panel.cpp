#include "views/widgets/button_editor_panel.h"

#include "views/widgets/action_parameters_editor.h"
#include "views/widgets/elided_label.h"
#include "views/widgets/icon_library.h"
#include "views/widgets/macro_steps_editor.h"
#include "views/widgets/slot_guard.h"
#include "views/widgets/vertical_scroll_area.h"
#include "views/widgets/wrapped_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

namespace {
VELMORA_LOGGER(logger, "velmora.views.widgets.button_editor_panel")

constexpr int NAME_MAX_LENGTH = 40;
constexpr int PREVIEW = 56;

// What the user may type is bounded, but a longer stored name (a hand-edited document) is shown
// whole: cutting it would count as an edit and lose the rest on the next save.
void show_name(QLineEdit* edit, const QString& name) {
    edit->setMaxLength(std::max<int>(NAME_MAX_LENGTH, int(name.size())));
    edit->setText(name);
}

std::optional<Action> single_click(const Button& button) {
    const auto it = button.actions.constFind(Button::SINGLE_CLICK);
    if (it == button.actions.constEnd())
        return std::nullopt;
    return *it;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("caption"));
    return label;
}
} // namespace

ButtonEditorPanel::ButtonEditorPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("card"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 18);
    outer->setSpacing(0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);

    // Nothing selected yet.
    m_placeholder = new QWidget(m_stack);
    m_placeholder->setObjectName(QStringLiteral("editorPlaceholder"));
    auto* empty = new QVBoxLayout(m_placeholder);
    empty->addStretch(1);
    auto* empty_icon = new QLabel(m_placeholder);
    empty_icon->setAlignment(Qt::AlignCenter);
    empty_icon->setPixmap(IconLibrary::glyph(QStringLiteral("keyboard")).pixmap(44, 44));
    empty_icon->setEnabled(false);
    auto* empty_title = new QLabel(tr("No button selected"), m_placeholder);
    empty_title->setProperty("role", QStringLiteral("heading"));
    empty_title->setAlignment(Qt::AlignCenter);
    auto* empty_text = new WrappedLabel(
        tr("Click a button in the grid to give it a name, an icon and an action."), m_placeholder);
    empty_text->setProperty("role", QStringLiteral("muted"));
    empty_text->setAlignment(Qt::AlignCenter);
    empty->addWidget(empty_icon);
    empty->addSpacing(6);
    empty->addWidget(empty_title);
    empty->addWidget(empty_text);
    empty->addStretch(2);
    m_stack->addWidget(m_placeholder);

    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("editorForm"));
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);

    // Header: picture, title, unsaved marker.
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    m_icon_preview = new QLabel(m_form);
    m_icon_preview->setObjectName(QStringLiteral("iconPreview"));
    m_icon_preview->setFixedSize(PREVIEW, PREVIEW);
    m_icon_preview->setAlignment(Qt::AlignCenter);
    m_icon_preview->setStyleSheet(
        QStringLiteral("QLabel#iconPreview { background: #F1F5F9; border: 1px solid #E2E8F0; "
                       "border-radius: 14px; }"));
    header->addWidget(m_icon_preview);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title_row = new QHBoxLayout;
    title_row->setSpacing(8);
    m_title = new ElidedLabel(m_form);
    m_title->setObjectName(QStringLiteral("editorTitle"));
    m_title->setProperty("role", QStringLiteral("heading"));
    m_unsaved = new QLabel(tr("Unsaved"), m_form);
    m_unsaved->setObjectName(QStringLiteral("unsavedBadge"));
    title_row->addWidget(m_title);
    title_row->addWidget(m_unsaved);
    title_row->addStretch(1);
    titles->addLayout(title_row);
    m_subtitle = new QLabel(m_form);
    m_subtitle->setProperty("role", QStringLiteral("muted"));
    titles->addWidget(m_subtitle);
    auto* icon_row = new QHBoxLayout;
    icon_row->setSpacing(6);
    m_choose_icon = new QToolButton(m_form);
    m_choose_icon->setObjectName(QStringLiteral("chooseIconButton"));
    m_choose_icon->setText(tr("Choose icon"));
    m_choose_icon->setIcon(IconLibrary::glyph(QStringLiteral("image")));
    m_choose_icon->setIconSize(QSize(16, 16));
    m_choose_icon->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_choose_icon->setPopupMode(QToolButton::InstantPopup);
    m_choose_icon->setMenu(build_icon_menu());
    m_remove_icon = new QToolButton(m_form);
    m_remove_icon->setObjectName(QStringLiteral("removeIconButton"));
    m_remove_icon->setText(tr("Remove"));
    m_remove_icon->setToolTip(tr("Remove the icon"));
    icon_row->addWidget(m_choose_icon);
    icon_row->addWidget(m_remove_icon);
    icon_row->addStretch(1);
    titles->addSpacing(4);
    titles->addLayout(icon_row);
    header->addLayout(titles, 1);
    form->addLayout(header);
    form->addSpacing(4);

    form->addWidget(caption(tr("NAME"), m_form));
    auto* name_row = new QHBoxLayout;
    name_row->setSpacing(12);
    m_name = new QLineEdit(m_form);
    m_name->setObjectName(QStringLiteral("buttonNameEdit"));
    m_name->setMaxLength(NAME_MAX_LENGTH);
    m_name->setPlaceholderText(tr("Name shown on the grid"));
    m_name->setAccessibleName(tr("Button name"));
    m_active = new QCheckBox(tr("In use"), m_form);
    m_active->setObjectName(QStringLiteral("buttonActiveCheck"));
    m_active->setToolTip(tr("A button that is not in use does nothing and shows as an empty "
                            "slot."));
    name_row->addWidget(m_name, 1);
    name_row->addWidget(m_active);
    form->addLayout(name_row);
    form->addSpacing(2);

    form->addWidget(caption(tr("ACTION"), m_form));
    m_parameters = new ActionParametersEditor(m_form);
    m_parameters->setObjectName(QStringLiteral("actionParametersEditor"));
    form->addWidget(m_parameters, 1);

    m_validation = new WrappedLabel(QString(), m_form);
    m_validation->setObjectName(QStringLiteral("validationLabel"));
    m_validation->setProperty("role", QStringLiteral("error"));
    m_validation->setVisible(false);
    form->addWidget(m_validation);

    // Save and Revert stay in sight below the form, which scrolls when the window is short.
    m_form_page = new QWidget(m_stack);
    auto* page = new QVBoxLayout(m_form_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(10);
    page->addWidget(new VerticalScrollArea(m_form, m_form_page), 1);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_revert =
        new QPushButton(IconLibrary::glyph(QStringLiteral("undo")), tr("Revert"), m_form_page);
    m_revert->setObjectName(QStringLiteral("revertButton"));
    m_save =
        new QPushButton(IconLibrary::glyph(QStringLiteral("save_light")), tr("Save"), m_form_page);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setProperty("role", QStringLiteral("primary"));
    m_save->setMinimumWidth(96);
    actions->addWidget(m_revert);
    actions->addWidget(m_save);
    page->addLayout(actions);
    m_stack->addWidget(m_form_page);

    auto edited = [this] {
        guard_slot(logger(), "editor edit", [&] {
            if (!m_loading)
                refresh_state();
        });
    };
    connect(m_name, &QLineEdit::textChanged, this, [this, edited] {
        show_header();
        edited();
    });
    connect(m_active, &QCheckBox::toggled, this, edited);
    connect(m_parameters, &ActionParametersEditor::changed, this, edited);
    connect(m_parameters, &ActionParametersEditor::open_virtual_keyboard_requested, this,
            [this](const QStringList& keys) {
                guard_slot(logger(), "virtual keyboard",
                           [&] { emit open_virtual_keyboard_requested(keys); });
            });
    connect(m_save, &QPushButton::clicked, this,
            [this] { guard_slot(logger(), "save", [&] { save(); }); });
    connect(m_revert, &QPushButton::clicked, this,
            [this] { guard_slot(logger(), "revert", [&] { revert(); }); });
    connect(m_remove_icon, &QToolButton::clicked, this, [this] {
        guard_slot(logger(), "remove icon", [&] {
            if (m_current)
                emit remove_button_icon_requested(m_current->global_id);
        });
    });

    set_button_selected_state(false);
}

QMenu* ButtonEditorPanel::build_icon_menu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("iconMenu"));
    m_icon_menu = menu;
    menu->addSeparator();
    m_icon_from_file =
        menu->addAction(IconLibrary::glyph(QStringLiteral("folder")), tr("Image file…"));
    m_icon_from_file->setObjectName(QStringLiteral("iconFromFileAction"));
    connect(m_icon_from_file, &QAction::triggered, this,
            [this] { guard_slot(logger(), "icon file", [&] { choose_icon_file(); }); });
    // The pictures' grid is made when the menu first opens: most starts never open it.
    connect(menu, &QMenu::aboutToShow, this,
            [this] { guard_slot(logger(), "icon menu", [&] { build_builtin_icons(); }); });
    return menu;
}

void ButtonEditorPanel::build_builtin_icons() {
    if (!m_builtin_buttons.isEmpty())
        return;
    QMenu* menu = m_icon_menu;
    auto* grid_host = new QWidget(menu);
    auto* grid = new QGridLayout(grid_host);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->setSpacing(4);
    // One sheet for all the picture buttons: a sheet of each button's own is parsed once each.
    grid_host->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 4px; "
                                            "border-radius: 8px; background: transparent; }"
                                            "QToolButton:hover { background: #EEF2FF; }"));
    const QList<IconLibrary::BuiltinIcon> icons = IconLibrary::button_icons();
    constexpr int columns = 6;
    for (int i = 0; i < icons.size(); ++i) {
        const IconLibrary::BuiltinIcon& icon = icons.at(i);
        auto* button = new QToolButton(grid_host);
        button->setObjectName(QStringLiteral("builtinIcon_") +
                              QFileInfo(icon.path).completeBaseName());
        button->setIcon(IconLibrary::file_icon(icon.path));
        button->setIconSize(QSize(30, 30));
        button->setAutoRaise(true);
        button->setToolTip(icon.label);
        button->setAccessibleName(icon.label);
        grid->addWidget(button, i / columns, i % columns);
        m_builtin_buttons.insert(icon.path, button);
        const QString path = icon.path;
        connect(button, &QToolButton::clicked, this, [this, menu, path] {
            guard_slot(logger(), "built-in icon", [&] {
                menu->close();
                if (m_current)
                    emit select_button_icon_requested(m_current->global_id, path);
            });
        });
    }
    auto* grid_action = new QWidgetAction(menu);
    grid_action->setDefaultWidget(grid_host);
    menu->insertAction(menu->actions().value(0), grid_action);
}

QToolButton* ButtonEditorPanel::builtin_icon_button(const QString& resource_path) {
    build_builtin_icons();
    return m_builtin_buttons.value(resource_path);
}

void ButtonEditorPanel::choose_icon_file() {
    if (!m_current)
        return;
    const int id = m_current->global_id;
    const QString path = QFileDialog::getOpenFileName(window(), tr("Choose an icon"), QString(),
                                                      IconLibrary::image_file_filter());
    // The editor may have moved on to another button (or none) while the dialog was open.
    if (path.isEmpty() || !m_current || m_current->global_id != id)
        return;
    emit select_button_icon_requested(id, QDir::fromNativeSeparators(path));
}

void ButtonEditorPanel::load_button_config(const Button& button) {
    m_loading = true;
    m_current = button;
    m_show_validation = false;
    show_name(m_name, button.name);
    m_active->setChecked(button.is_active);
    m_parameters->set_action(single_click(button));
    m_loading = false;
    m_selected = true;
    m_stack->setCurrentWidget(m_form_page);
    show_header();
    show_icon();
    refresh_state();
}

void ButtonEditorPanel::set_button_selected_state(bool selected) {
    m_selected = selected && m_current.has_value();
    if (!m_selected) {
        // Nothing is being edited any more: drop a recording and the remembered button.
        m_loading = true;
        m_parameters->set_action(std::nullopt);
        m_loading = false;
        m_current.reset();
        m_stack->setCurrentWidget(m_placeholder);
    } else {
        m_stack->setCurrentWidget(m_form_page);
    }
    refresh_state();
}

std::optional<int> ButtonEditorPanel::current_button_id() const {
    if (!m_current)
        return std::nullopt;
    return m_current->global_id;
}

Button ButtonEditorPanel::edited_button() const {
    if (!m_current)
        return Button();
    Button button = *m_current;
    const QString name = m_name->text();
    if (name.trimmed() != m_current->name.trimmed())
        button.name = name.trimmed();
    button.is_active = m_active->isChecked();
    const std::optional<Action> action = m_parameters->action();
    if (action)
        button.actions.insert(Button::SINGLE_CLICK, *action);
    else
        button.actions.remove(Button::SINGLE_CLICK);
    return button;
}

bool ButtonEditorPanel::has_unsaved_changes() const {
    return m_current && m_selected && !(edited_button() == *m_current);
}

void ButtonEditorPanel::apply_external_update(const Button& button) {
    if (!m_current || m_current->global_id != button.global_id)
        return;
    const Button before = *m_current;
    m_loading = true;
    if (button.name != before.name)
        show_name(m_name, button.name);
    if (button.is_active != before.is_active)
        m_active->setChecked(button.is_active);
    if (!(single_click(button) == single_click(before)))
        m_parameters->set_action(single_click(button));
    m_current = button;
    m_loading = false;
    show_header();
    show_icon();
    refresh_state();
}

void ButtonEditorPanel::set_icon(const std::optional<QString>& icon) {
    if (!m_current)
        return;
    m_current->icon = icon;
    show_icon();
    refresh_state();
}

bool ButtonEditorPanel::save() {
    if (!m_current || !m_selected)
        return false;
    const QString problem = m_parameters->validation_error();
    if (!problem.isEmpty()) {
        m_show_validation = true;
        refresh_state();
        return false;
    }
    m_show_validation = false;
    refresh_state();
    emit button_config_changed(edited_button());
    // The store's answer to a save is the stored button coming back (or the editor emptied for
    // a button put out of use); after a failed save neither happens and the edit stays unsaved.
    return !has_unsaved_changes();
}

void ButtonEditorPanel::revert() {
    if (m_current)
        load_button_config(*m_current);
}

void ButtonEditorPanel::update_keystroke_display(const QStringList& keys) {
    guard_slot(logger(), "keystroke display", [&] {
        if (!m_current)
            return;
        m_parameters->set_keys(keys);
    });
}

QString ButtonEditorPanel::validation_text() const {
    return m_validation->isHidden() ? QString() : m_validation->text();
}

void ButtonEditorPanel::show_header() {
    if (!m_current)
        return;
    const int id = m_current->global_id;
    const QString name = m_name->text().trimmed();
    m_title->set_full_text(name.isEmpty() ? tr("Button %1").arg(id % 9 + 1) : name);
    m_subtitle->setText(tr("Space %1 · key %2").arg(id / 9 + 1).arg(id % 9 + 1));
}

void ButtonEditorPanel::show_icon() {
    const std::optional<QString> icon = m_current ? m_current->icon : std::nullopt;
    const QPixmap pixmap = IconLibrary::button_pixmap(icon, PREVIEW - 16, devicePixelRatioF());
    if (!pixmap.isNull()) {
        m_icon_preview->setPixmap(pixmap);
        m_icon_preview->setToolTip(*icon);
    } else {
        m_icon_preview->setPixmap(
            IconLibrary::glyph(QStringLiteral("image")).pixmap(24, 24, QIcon::Disabled));
        m_icon_preview->setToolTip(IconLibrary::is_unreadable(icon)
                                       ? tr("The icon file cannot be read: %1").arg(*icon)
                                       : tr("No icon"));
    }
    m_remove_icon->setEnabled(m_current && m_current->has_icon());
}

void ButtonEditorPanel::refresh_state() {
    const bool unsaved = has_unsaved_changes();
    const bool recording = m_parameters->macro_editor()->is_recording();
    m_unsaved->setVisible(unsaved);
    m_save->setEnabled(unsaved && !recording);
    m_revert->setEnabled(unsaved && !recording);
    m_name->setEnabled(!recording);
    m_active->setEnabled(!recording);
    m_parameters->type_combo()->setEnabled(!recording);
    m_choose_icon->setEnabled(m_current.has_value() && !recording);

    const QString problem = m_show_validation ? m_parameters->validation_error() : QString();
    m_validation->setText(problem);
    m_validation->setVisible(!problem.isEmpty());
    if (problem.isEmpty())
        m_show_validation = false;

    if (unsaved != m_was_unsaved) {
        m_was_unsaved = unsaved;
        emit unsaved_changes_changed(unsaved);
    }
}
