#include "views/widgets/action_parameters_editor.h"

#include "views/widgets/action_labels.h"
#include "views/widgets/icon_library.h"
#include "views/widgets/key_names.h"
#include "views/widgets/macro_steps_editor.h"
#include "views/widgets/slot_guard.h"
#include "views/widgets/wrapped_label.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
VELMORA_LOGGER(logger, "velmora.views.widgets.action_parameters_editor")

constexpr int DEFAULT_DELAY_MS = 100;
constexpr int MAX_DELAY_MS = 3600000;

QString text_param(const Action& action, const char* key) {
    return action.parameters.value(QString::fromLatin1(key)).to_string();
}

QLabel* muted(const QString& text, QWidget* parent) {
    auto* label = new WrappedLabel(text, parent);
    label->setProperty("role", QStringLiteral("muted"));
    // A page of its own is taller than its text: the text stays at the top, under the choice.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}
} // namespace

ActionParametersEditor::ActionParametersEditor(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("actionTypeCombo"));
    m_type->setAccessibleName(tr("Action"));
    for (ActionType type : ActionLabels::editable_types()) {
        const Action sample(type);
        const QString glyph = ActionLabels::glyph_name(sample);
        m_type->addItem(glyph.isEmpty() ? QIcon() : IconLibrary::glyph(glyph),
                        ActionLabels::type_label(type), int(type));
    }
    layout->addWidget(m_type);

    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    m_none_page =
        muted(tr("Pressing this button does nothing yet. Choose what it should do."), m_pages);
    m_none_page->setObjectName(QStringLiteral("noActionPage"));
    m_pages->addWidget(m_none_page);
    m_page_of_type.insert(int(ActionType::NONE), m_none_page);

    m_keys = new QLineEdit(this);
    m_keys->setObjectName(QStringLiteral("keysEdit"));
    m_keys->setPlaceholderText(tr("Ctrl+Shift+C"));
    m_keys->setAccessibleName(tr("Key combination"));
    m_keyboard = new QToolButton(this);
    m_keyboard->setObjectName(QStringLiteral("virtualKeyboardButton"));
    m_keyboard->setIcon(IconLibrary::glyph(QStringLiteral("keyboard")));
    m_keyboard->setIconSize(QSize(18, 18));
    m_keyboard->setText(tr("Keys…"));
    m_keyboard->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_keyboard->setToolTip(tr("Pick the keys on an on-screen keyboard"));
    m_page_of_type.insert(int(ActionType::KEYSTROKE),
                          field_page(m_keys, m_keyboard,
                                     tr("Key names joined with +. Letters, digits and "
                                        "punctuation are typed as themselves.")));

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("textEdit"));
    m_text->setPlaceholderText(tr("Text to type when the button is pressed"));
    m_text->setTabChangesFocus(true);
    m_text->setFixedHeight(84);
    m_page_of_type.insert(int(ActionType::WRITE_TEXT), field_page(m_text, nullptr, QString()));

    m_media = new QComboBox(this);
    m_media->setObjectName(QStringLiteral("mediaCombo"));
    for (MediaControl control : enum_members<MediaControl>()) {
        const Action sample(ActionType::MEDIA_CONTROL,
                            JsonObject{{QStringLiteral("control"), enum_value(control)}});
        m_media->addItem(IconLibrary::glyph(ActionLabels::glyph_name(sample)),
                         ActionLabels::media_label(enum_value(control)), enum_value(control));
    }
    m_page_of_type.insert(int(ActionType::MEDIA_CONTROL), field_page(m_media, nullptr, QString()));

    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("urlEdit"));
    m_url->setPlaceholderText(QStringLiteral("https://"));
    m_page_of_type.insert(int(ActionType::OPEN_URL),
                          field_page(m_url, nullptr, tr("Opens in your default browser.")));

    m_program = new QLineEdit(this);
    m_program->setObjectName(QStringLiteral("programEdit"));
    m_program->setPlaceholderText(tr("Program to start"));
    m_program_browse = new QToolButton(this);
    m_program_browse->setObjectName(QStringLiteral("programBrowseButton"));
    m_program_browse->setText(tr("Browse…"));
    m_page_of_type.insert(int(ActionType::RUN_PROGRAM),
                          field_page(m_program, m_program_browse, QString()));

    m_command = new QLineEdit(this);
    m_command->setObjectName(QStringLiteral("commandEdit"));
    m_command->setPlaceholderText(tr("Command line"));
    m_page_of_type.insert(
        int(ActionType::SYSTEM_COMMAND),
        field_page(m_command, nullptr, tr("Runs in the background; its output is not shown.")));

    m_screenshot = new QLineEdit(this);
    m_screenshot->setObjectName(QStringLiteral("screenshotFolderEdit"));
    m_screenshot->setPlaceholderText(tr("Desktop"));
    m_screenshot_browse = new QToolButton(this);
    m_screenshot_browse->setObjectName(QStringLiteral("screenshotBrowseButton"));
    m_screenshot_browse->setText(tr("Browse…"));
    m_page_of_type.insert(int(ActionType::SCREENSHOT),
                          field_page(m_screenshot, m_screenshot_browse,
                                     tr("Folder for the PNG files; empty saves to the "
                                        "Desktop.")));

    m_delay = new QSpinBox(this);
    m_delay->setObjectName(QStringLiteral("delaySpin"));
    m_delay->setRange(0, MAX_DELAY_MS);
    m_delay->setSingleStep(50);
    m_delay->setSuffix(tr(" ms"));
    m_delay->setValue(DEFAULT_DELAY_MS);
    m_page_of_type.insert(int(ActionType::DELAY), field_page(m_delay, nullptr, QString()));

    m_macro = new MacroStepsEditor(this);
    m_macro->setObjectName(QStringLiteral("macroStepsEditor"));
    m_pages->addWidget(m_macro);
    m_page_of_type.insert(int(ActionType::MACRO), m_macro);

    m_device_page = muted(tr("This action belongs to the Pro keypad's on-board macros. It is kept "
                             "as it is unless you choose another action."),
                          m_pages);
    m_device_page->setObjectName(QStringLiteral("deviceActionPage"));
    m_pages->addWidget(m_device_page);

    auto changed_signal = [this] {
        guard_slot(logger(), "action edit", [&] {
            if (!m_loading)
                emit changed();
        });
    };
    connect(m_type, &QComboBox::currentIndexChanged, this, [this, changed_signal] {
        guard_slot(logger(), "action type", [&] {
            show_page_for_type();
            changed_signal();
        });
    });
    connect(m_keys, &QLineEdit::textChanged, this, changed_signal);
    connect(m_text, &QPlainTextEdit::textChanged, this, changed_signal);
    connect(m_media, &QComboBox::currentIndexChanged, this, changed_signal);
    connect(m_url, &QLineEdit::textChanged, this, changed_signal);
    connect(m_program, &QLineEdit::textChanged, this, changed_signal);
    connect(m_command, &QLineEdit::textChanged, this, changed_signal);
    connect(m_screenshot, &QLineEdit::textChanged, this, changed_signal);
    connect(m_delay, &QSpinBox::valueChanged, this, changed_signal);
    connect(m_macro, &MacroStepsEditor::steps_changed, this, changed_signal);
    connect(m_macro, &MacroStepsEditor::recording_changed, this, changed_signal);
    connect(m_keyboard, &QToolButton::clicked, this, [this] {
        guard_slot(logger(), "virtual keyboard",
                   [&] { emit open_virtual_keyboard_requested(current_keys()); });
    });
    connect(m_program_browse, &QToolButton::clicked, this,
            [this] { guard_slot(logger(), "browse program", [&] { browse_program(); }); });
    connect(m_screenshot_browse, &QToolButton::clicked, this,
            [this] { guard_slot(logger(), "browse folder", [&] { browse_folder(); }); });

    set_action(std::nullopt);
}

QWidget* ActionParametersEditor::field_page(QWidget* field, QWidget* side, const QString& hint) {
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(field, 1);
    if (side)
        row->addWidget(side);
    layout->addLayout(row);
    if (!hint.isEmpty())
        layout->addWidget(muted(hint, page));
    layout->addStretch(1);
    m_pages->addWidget(page);
    return page;
}

void ActionParametersEditor::set_action(const std::optional<Action>& action) {
    m_loading = true;
    m_original = action;
    const Action shown = action.value_or(Action());
    const ActionType type = shown.action_type;

    // Every input is reset, so that switching the type later starts from a clean field.
    m_keys->setText(type == ActionType::KEYSTROKE
                        ? KeyNames::split(text_param(shown, "keys")).join(QLatin1Char('+'))
                        : QString());
    m_text->setPlainText(type == ActionType::WRITE_TEXT ? text_param(shown, "text") : QString());
    // A control value that names no member is shown as it is, so that it is not lost.
    for (int i = m_media->count() - 1; i >= 0; --i) {
        if (!enum_from_value<MediaControl>(m_media->itemData(i).toString()))
            m_media->removeItem(i);
    }
    m_media->setCurrentIndex(0);
    if (type == ActionType::MEDIA_CONTROL) {
        const QString control = text_param(shown, "control");
        int index = m_media->findData(control);
        if (index < 0 && !control.isEmpty()) {
            m_media->addItem(control, control);
            index = m_media->count() - 1;
        }
        m_media->setCurrentIndex(qMax(0, index));
    }
    m_url->setText(type == ActionType::OPEN_URL ? text_param(shown, "url") : QString());
    m_program->setText(type == ActionType::RUN_PROGRAM ? text_param(shown, "path") : QString());
    m_command->setText(type == ActionType::SYSTEM_COMMAND ? text_param(shown, "command")
                                                          : QString());
    m_screenshot->setText(type == ActionType::SCREENSHOT ? text_param(shown, "path") : QString());
    const JsonValue delay = shown.parameters.value(QStringLiteral("delay_ms"));
    m_delay->setValue(type == ActionType::DELAY && delay.is_number()
                          // Bounded as a double first: a stored 1e300 has no integer value.
                          ? int(qBound(0.0, delay.to_double(), double(MAX_DELAY_MS)))
                          : DEFAULT_DELAY_MS);
    QList<Action> steps;
    if (type == ActionType::MACRO) {
        const JsonValue list = shown.parameters.value(QStringLiteral("steps"));
        if (const JsonArray* items = list.as_array()) {
            for (const JsonValue& item : *items) {
                if (const JsonObject* stored = item.as_object())
                    steps.append(Action::from_dict(*stored));
            }
        }
    }
    m_macro->set_steps(steps);

    select_type(type);
    m_loading = false;
    m_canonical = build();
}

void ActionParametersEditor::select_type(ActionType type) {
    const QSignalBlocker blocker(m_type);
    // The Pro device's own types get a list entry of their own while such an action is shown.
    for (int i = m_type->count() - 1; i >= 0; --i) {
        if (!ActionLabels::is_editable(ActionType(m_type->itemData(i).toInt())))
            m_type->removeItem(i);
    }
    int index = m_type->findData(int(type));
    if (index < 0) {
        m_type->addItem(IconLibrary::glyph(QStringLiteral("chip")), ActionLabels::type_label(type),
                        int(type));
        index = m_type->count() - 1;
    }
    m_type->setCurrentIndex(index);
    show_page_for_type();
}

void ActionParametersEditor::show_page_for_type() {
    const ActionType type = current_type();
    QWidget* page = m_page_of_type.value(int(type), m_device_page);
    m_pages->setCurrentWidget(page);
}

ActionType ActionParametersEditor::current_type() const {
    return ActionType(m_type->currentData().toInt());
}

std::optional<Action> ActionParametersEditor::build() const {
    const ActionType type = current_type();
    if (type == ActionType::NONE)
        return std::nullopt;
    if (!ActionLabels::is_editable(type))
        return m_original;
    // The same type keeps the parameters it was loaded with; the shown ones are written over.
    JsonObject params =
        m_original && m_original->action_type == type ? m_original->parameters : JsonObject();
    switch (type) {
    case ActionType::KEYSTROKE: {
        QStringList keys;
        for (const QString& key : KeyNames::split(m_keys->text()))
            keys.append(KeyNames::canonical(key));
        params.insert(QStringLiteral("keys"), keys.join(QLatin1Char('+')));
        break;
    }
    case ActionType::WRITE_TEXT:
        params.insert(QStringLiteral("text"), m_text->toPlainText());
        break;
    case ActionType::MEDIA_CONTROL:
        params.insert(QStringLiteral("control"), m_media->currentData().toString());
        break;
    case ActionType::OPEN_URL:
        params.insert(QStringLiteral("url"), m_url->text().trimmed());
        break;
    case ActionType::RUN_PROGRAM:
        params.insert(QStringLiteral("path"), m_program->text().trimmed());
        break;
    case ActionType::SYSTEM_COMMAND:
        params.insert(QStringLiteral("command"), m_command->text().trimmed());
        break;
    case ActionType::SCREENSHOT:
        if (m_screenshot->text().trimmed().isEmpty())
            params.remove(QStringLiteral("path"));
        else
            params.insert(QStringLiteral("path"), m_screenshot->text().trimmed());
        break;
    case ActionType::DELAY:
        params.insert(QStringLiteral("delay_ms"), m_delay->value());
        break;
    case ActionType::MACRO: {
        JsonArray steps;
        for (const Action& step : m_macro->steps())
            steps.append(step.to_dict());
        params.insert(QStringLiteral("steps"), steps);
        break;
    }
    default:
        break;
    }
    return Action(type, params);
}

std::optional<Action> ActionParametersEditor::action() const {
    const std::optional<Action> built = build();
    if (built == m_canonical)
        return m_original;
    return built;
}

QString ActionParametersEditor::validation_error() const {
    switch (current_type()) {
    case ActionType::KEYSTROKE:
        return KeyNames::combination_error(m_keys->text());
    case ActionType::WRITE_TEXT:
        return m_text->toPlainText().isEmpty() ? tr("Enter the text to type.") : QString();
    case ActionType::OPEN_URL:
        return m_url->text().trimmed().isEmpty() ? tr("Enter a web address.") : QString();
    case ActionType::RUN_PROGRAM:
        return m_program->text().trimmed().isEmpty() ? tr("Choose the program to start.")
                                                     : QString();
    case ActionType::SYSTEM_COMMAND:
        return m_command->text().trimmed().isEmpty() ? tr("Enter the command to run.") : QString();
    case ActionType::MACRO:
        if (m_macro->is_recording())
            return tr("Finish the recording first (press Esc).");
        return m_macro->steps().isEmpty() ? tr("Record at least one step for the macro.")
                                          : QString();
    default:
        return QString();
    }
}

void ActionParametersEditor::set_keys(const QStringList& keys) {
    QStringList names;
    for (const QString& key : keys) {
        if (!key.trimmed().isEmpty())
            names.append(KeyNames::canonical(key));
    }
    if (current_type() != ActionType::KEYSTROKE)
        select_type(ActionType::KEYSTROKE);
    m_keys->setText(names.join(QLatin1Char('+')));
    emit changed();
}

QStringList ActionParametersEditor::current_keys() const {
    QStringList keys;
    for (const QString& key : KeyNames::split(m_keys->text()))
        keys.append(KeyNames::canonical(key));
    return keys;
}

void ActionParametersEditor::browse_program() {
    const QString path =
        QFileDialog::getOpenFileName(window(), tr("Choose a program"), m_program->text().trimmed());
    if (!path.isEmpty())
        m_program->setText(QDir::toNativeSeparators(path));
}

void ActionParametersEditor::browse_folder() {
    const QString path = QFileDialog::getExistingDirectory(window(), tr("Folder for screenshots"),
                                                           m_screenshot->text().trimmed());
    if (!path.isEmpty())
        m_screenshot->setText(QDir::toNativeSeparators(path));
}
