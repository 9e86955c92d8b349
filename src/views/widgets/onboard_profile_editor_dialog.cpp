/*
 * Lets the user view and change the macros a keypad holds in its own memory, one layer at a time.
 * The model holds the entries; a layer index and an entry index pick the one on show, tiles
 * summarise the layer, and a form is filled from the chosen entry. A change in the form builds a
 * whole new action, hands it to the model and refreshes the tile, while a loading flag keeps
 * changes made by code from counting as edits. Saving only emits the edited configuration; it is
 * marked as written after the owner has reported a start and then a success.
 */
#include "views/widgets/onboard_profile_editor_dialog.h"

#include "utils/constants.h"
#include "utils/slot_guard.h"
#include "views/widgets/key_names.h"
#include "views/widgets/prompts.h"
#include "views/widgets/virtual_keyboard_dialog.h"
#include "views/widgets/window_style.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

VELMORA_LOGGER(logger, "velmora.views.widgets.onboard_profile_editor_dialog")

namespace {

constexpr int GRID_COLUMNS = 3;
constexpr int GRID_KEYS = 9; // the keypad's grid; the buttons after it are the navigation pair

// The types the keypad runs itself, in the order the editor offers them.
const QList<ActionType>& device_types() {
    // A type's position here is also its index in the type combo and in the page stack, so adding
    // or moving one means placing its page at the same position in build_entry_card().
    static const QList<ActionType> types = {
        ActionType::NONE,          ActionType::KEYSTROKE, ActionType::WRITE_TEXT,
        ActionType::MEDIA_CONTROL, ActionType::LAYER,     ActionType::MOUSE_CLICK,
        ActionType::MOUSE_MOVE,    ActionType::QUANTUM,
    };
    return types;
}

// Types outside device_types() can still turn up in an entry that was read, so they fall back to
// the enum's own name instead of an empty label.
QString type_label(ActionType type) {
    switch (type) {
    case ActionType::NONE:
        return OnboardProfileEditorDialog::tr("No macro");
    case ActionType::KEYSTROKE:
        return OnboardProfileEditorDialog::tr("Key combination");
    case ActionType::WRITE_TEXT:
        return OnboardProfileEditorDialog::tr("Type text");
    case ActionType::MEDIA_CONTROL:
        return OnboardProfileEditorDialog::tr("Media control");
    case ActionType::LAYER:
        return OnboardProfileEditorDialog::tr("Layer");
    case ActionType::MOUSE_CLICK:
        return OnboardProfileEditorDialog::tr("Mouse click");
    case ActionType::MOUSE_MOVE:
        return OnboardProfileEditorDialog::tr("Mouse move");
    case ActionType::QUANTUM:
        return OnboardProfileEditorDialog::tr("Keypad function");
    default:
        return enum_name(type);
    }
}

// The name is the enum member's name: it is stored as the combo's item data, looked up by
// chosen_member() and compared by choice_label(), so it must match the enum exactly. The label is
// only marked for translation here and is translated at the point of use, because these lists are
// built before main() can install a translator.
struct Choice {
    const char* name;
    const char* label;
};

const QList<Choice> kMediaChoices = {
    {"PLAY_PAUSE", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Play / Pause")},
    {"NEXT_TRACK", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Next track")},
    {"PREVIOUS_TRACK", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Previous track")},
    {"VOLUME_UP", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Volume up")},
    {"VOLUME_DOWN", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Volume down")},
    {"MUTE", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Mute")},
    {"STOP", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Stop")},
};
const QList<Choice> kLayerChoices = {
    {"TO", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Switch to layer (TO)")},
    {"MO", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "While held (MO)")},
    {"TG", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Toggle (TG)")},
    {"OSL", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "For the next key (OSL)")},
};
const QList<Choice> kMouseChoices = {
    {"LEFT", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Left button")},
    {"RIGHT", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Right button")},
    {"MIDDLE", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Middle button")},
    {"BACK", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Back")},
    {"FORWARD", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Forward")},
};
const QList<Choice> kQuantumChoices = {
    {"BOOTLOADER", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Bootloader mode")},
    {"REBOOT", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Restart the keypad")},
    {"CLEAR_EEPROM", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Clear stored settings")},
    {"DEBUG_TOGGLE", QT_TRANSLATE_NOOP("OnboardProfileEditorDialog", "Debug output on / off")},
};

// Visible text and stored data are kept apart, so the value read back does not depend on the
// interface language. Qt selects the first item as soon as it is added, which means the combo
// starts at index 0 and not empty.
QComboBox* choice_combo(const QList<Choice>& choices, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    for (const Choice& c : choices)
        combo->addItem(OnboardProfileEditorDialog::tr(c.label), QString::fromLatin1(c.name));
    return combo;
}

// The member a choice stands for, e.g. MediaControl_HID.PLAY_PAUSE.
template <typename E> JsonValue chosen_member(const QComboBox* combo) {
    // When the item data matches no member, as with no selection, the result is a default
    // JsonValue. action_from_inputs() therefore makes sure something is selected before it calls
    // this.
    if (const auto member = enum_from_name<E>(combo->currentData().toString()))
        return to_enum_member(*member);
    return JsonValue();
}

// A value that is no enum member, or one the combo does not list, clears the selection with index
// -1. The user then sees an empty choice instead of a wrong one, and the entry itself is not
// touched.
void show_member(QComboBox* combo, const JsonValue& value) {
    const EnumMember* member = value.as_enum();
    combo->setCurrentIndex(member ? combo->findData(member->name) : -1);
}

// Tries the translated label first, then the member's own value for a member the list does not
// have, and last the plain text form for a value that is no enum member at all.
QString choice_label(const QList<Choice>& choices, const JsonValue& value) {
    if (const EnumMember* member = value.as_enum()) {
        for (const Choice& c : choices) {
            if (member->name == QLatin1String(c.name))
                return OnboardProfileEditorDialog::tr(c.label);
        }
        return member->value;
    }
    return action_conversions::text_form(value);
}

QString elide(const QString& text, int length) {
    // The ellipsis counts towards the length: with a limit of 20, a text of 25 characters becomes
    // 19 characters plus the ellipsis, while one of exactly 20 is left whole.
    return text.size() <= length ? text : text.left(length - 1) + QChar(0x2026);
}

// The keypad's key tokens read more easily without their prefix: "KEY_LEFT_CTRL+KEY_C" shows as
// "Left Ctrl+C". Display only; the entry keeps its text.
QString key_display(const QString& keys) {
    QStringList pieces = keys.split(QLatin1Char('+'));
    for (QString& piece : pieces) {
        // Tokens without the prefix, or with nothing after it, are shown as they were written.
        if (!piece.startsWith(QLatin1String("KEY_")) || piece.size() <= 4)
            continue;
        QStringList words = piece.mid(4).split(QLatin1Char('_'), Qt::SkipEmptyParts);
        // The first character is kept and only the rest is lowered, so ENTER becomes Enter while
        // F12 and C stay the same.
        for (QString& word : words)
            word = word.left(1) + word.mid(1).toLower();
        piece = words.join(QLatin1Char(' '));
    }
    return pieces.join(QLatin1Char('+'));
}

// One line saying what an entry does, for its tile.
QString summary(const Action& action) {
    // An empty result matters to refresh_tile(), which shows such an entry as empty. Parameters
    // may be missing in what was read, so the cases below supply defaults instead of expecting a
    // complete set.
    const JsonObject& p = action.parameters;
    switch (action.action_type) {
    case ActionType::NONE:
        return QString();
    case ActionType::KEYSTROKE:
        return elide(key_display(action_conversions::text_form_empty_when_falsy(p.value("keys"))),
                     20);
    case ActionType::WRITE_TEXT:
        // The quotation marks are added after shortening, so the line can reach 20 characters.
        // They also mean that a text macro with no text yields a pair of quotes and is not taken
        // for an empty entry.
        return QChar(0x201C) +
               elide(action_conversions::text_form_empty_when_falsy(p.value("text")), 18) +
               QChar(0x201D);
    case ActionType::MEDIA_CONTROL:
        return choice_label(kMediaChoices, p.value("control"));
    case ActionType::LAYER: {
        // A missing mode reads as TO and a missing target as layer 0, the same defaults
        // show_entry() puts into the form, so tile and form agree.
        const JsonValue mode =
            p.contains("layer_action") ? p.value("layer_action") : JsonValue("TO");
        const QString word =
            mode.as_enum() ? mode.as_enum()->value : action_conversions::text_form(mode);
        return OnboardProfileEditorDialog::tr("%1 layer %2")
            .arg(word, action_conversions::text_form(
                           p.contains("layer_target") ? p.value("layer_target") : JsonValue(0)));
    }
    case ActionType::MOUSE_CLICK:
        return choice_label(kMouseChoices, p.value("button"));
    case ActionType::MOUSE_MOVE: {
        QStringList parts;
        // The order is fixed and missing axes count as 0: an entry that holds only x = 5 shows as
        // "5, 0, 0".
        for (const char* key : {"x", "y", "wheel"})
            parts.append(
                action_conversions::text_form(p.contains(key) ? p.value(key) : JsonValue(0)));
        return parts.join(QStringLiteral(", "));
    }
    case ActionType::QUANTUM:
        return choice_label(kQuantumChoices, p.value("quantum_key"));
    default:
        return type_label(action.action_type);
    }
}

int int_param(const Action& action, const char* key, int fallback) {
    // The stored number may be wider than int, so it is clamped before the cast, which could
    // otherwise change its value. The fallback is used when integer_of() finds no integer.
    const auto n = action_conversions::integer_of(action.parameters.value(QLatin1String(key)));
    return n ? int(std::clamp<qint64>(*n, INT_MIN, INT_MAX)) : fallback;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("caption"));
    return label;
}

// The state, edited and empty selectors depend on the property values that refresh_tile() sets, so
// both have to change together. The marked states repeat a :checked rule because their plain rules
// come later with equal weight and would otherwise hide the selection border.
QString dialog_style() {
    return QStringLiteral(R"(
QDialog#onboardEditor { background: #F1F5F9; }
QToolButton#entryTile { background: #FFFFFF; border: 1px solid #E2E8F0; border-radius: 12px;
    padding: 0px; min-height: 76px; min-width: 120px; }
QToolButton#entryTile:hover { background: #F8FAFC; border-color: #A5B4FC; }
QToolButton#entryTile:checked { background: #EEF2FF; border: 2px solid #4F46E5; }
QToolButton#entryTile[state="unreadable"] { background: #FFFBEB; border: 1px dashed #D97706; }
QToolButton#entryTile[state="unreadable"]:checked { border: 2px solid #D97706; }
QToolButton#entryTile[state="notread"] { background: #F8FAFC; border: 1px dashed #94A3B8; }
QToolButton#entryTile[state="notread"]:checked { border: 2px solid #64748B; }
QLabel#tileCaption { color: #64748B; font-size: 8pt; font-weight: 700; }
QLabel#tileCaption[edited="true"] { color: #4F46E5; }
QLabel#tileSummary { color: #0F172A; font-weight: 600; }
QLabel#tileSummary[empty="true"] { color: #94A3B8; font-weight: 400; }
QLabel#tileType { color: #64748B; font-size: 8pt; }
QFrame#noticeBanner { background: #FFFBEB; border: 1px solid #FDE68A; border-radius: 10px; }
QFrame#noticeBanner QLabel { color: #92400E; }
QLabel#rawEntry { color: #78350F; font-family: monospace; font-size: 8pt; }
QLabel#fieldHint { color: #64748B; font-size: 8.5pt; }
)");
}

// Builds a banner owned by the parent. A caller that has to change the text later gets the label
// through label_out. The layout must stay a QVBoxLayout, since build_entry_card() casts it back to
// add a button.
QFrame* notice(const QString& text, QWidget* parent, QLabel** label_out = nullptr) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("noticeBanner"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 8, 12, 8);
    auto* label = new QLabel(text, frame);
    label->setWordWrap(true);
    layout->addWidget(label);
    if (label_out)
        *label_out = label;
    return frame;
}

} // namespace

OnboardProfileEditorDialog::OnboardProfileEditorDialog(
    const std::optional<OnboardConfig>& initial_config, QWidget* parent)
    : QDialog(parent), m_model(initial_config) {
    setObjectName(QStringLiteral("onboardEditor"));
    setWindowTitle(tr("On-board profile"));
    setStyleSheet(WindowStyle::style_sheet() + dialog_style());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(build_header());
    if (!m_model.has_table())
        layout->addWidget(notice(tr("No table was read from the keypad, so this editor starts "
                                    "empty. Saving writes only the buttons you edit; the others "
                                    "stay as they are on the keypad."),
                                 this));
    int unreadable = 0;
    int not_read = 0;
    for (const OnboardTableModel::Layer& layer : m_model.layers()) {
        for (const Entry& e : layer.entries) {
            // An entry with both marks counts as unreadable only, so no button is reported in two
            // banners.
            unreadable += e.unreadable ? 1 : 0;
            not_read += e.not_read && !e.unreadable ? 1 : 0;
        }
    }
    // Without a table the banner above already says that nothing was read, so the count is given
    // only when a table came in.
    if (m_model.has_table() && not_read > 0)
        layout->addWidget(notice(
            (not_read == 1 ? tr("1 button was not read from the keypad as it holds it. It is "
                                "marked and stays as it is on the keypad unless you change it.")
                           : tr("%1 buttons were not read from the keypad as it holds them. They "
                                "are marked and stay as they are on the keypad unless you change "
                                "them.")
                                 .arg(not_read)),
            this));
    if (unreadable > 0)
        layout->addWidget(notice(
            (unreadable == 1 ? tr("1 entry could not be read by this version of Velmora. It is "
                                  "marked and stays as it is on the keypad unless you change it.")
                             : tr("%1 entries could not be read by this version of Velmora. They "
                                  "are marked and stay as they are on the keypad unless you "
                                  "change them.")
                                   .arg(unreadable)),
            this));

    auto* body = new QHBoxLayout();
    body->setSpacing(14);
    body->addWidget(build_grid_card(), 3);
    body->addWidget(build_entry_card(), 2);
    layout->addLayout(body, 1);

    auto* footer = new QHBoxLayout();
    m_changes = new QLabel(this);
    m_changes->setObjectName(QStringLiteral("changesLabel"));
    m_changes->setProperty("role", QStringLiteral("muted"));
    footer->addWidget(m_changes, 1);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    // Closing goes through the overridden reject(), which asks about unsaved edits first.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(close);
    m_save = new QPushButton(tr("Save to keypad"), this);
    m_save->setObjectName(QStringLiteral("saveToDeviceButton"));
    m_save->setProperty("role", QStringLiteral("primary"));
    m_save->setIcon(QIcon(QStringLiteral(":/icons/glyphs/save_light.png")));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this,
            [this] { guard_slot(logger(), "save", [&] { save(); }); });
    footer->addWidget(m_save);
    layout->addLayout(footer);

    // These three fill widgets that the header and the two cards have created, and show_entry()
    // ends by writing to m_changes, so they have to run after the footer is built.
    build_layer_segments();
    rebuild_tiles();
    show_entry();
    resize(920, 600);
}

OnboardProfileEditorDialog::~OnboardProfileEditorDialog() = default;

QWidget* OnboardProfileEditorDialog::build_header() {
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title = new QLabel(tr("Macros stored on the keypad"), header);
    title->setProperty("role", QStringLiteral("heading"));
    titles->addWidget(title);
    auto* subtitle = new QLabel(tr("The keypad runs these by itself, with or without this "
                                   "application. Changes reach it when you save."),
                                header);
    subtitle->setProperty("role", QStringLiteral("muted"));
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    layout->addLayout(titles, 1);

    // Only the empty frame and its button group are made here; build_layer_segments() adds the
    // buttons once the other parts of the dialog exist.
    m_layer_segments = new QFrame(header);
    m_layer_segments->setObjectName(QStringLiteral("segmented"));
    m_segments_layout = new QHBoxLayout(m_layer_segments);
    m_segments_layout->setContentsMargins(3, 3, 3, 3);
    m_segments_layout->setSpacing(2);
    m_layer_group = new QButtonGroup(this);
    m_layer_group->setExclusive(true);
    // idClicked comes from a click, including a click() made by code, but not from setChecked().
    // Preselecting a segment while building therefore does not rebuild the tiles.
    connect(m_layer_group, &QButtonGroup::idClicked, this, [this](int index) {
        guard_slot(logger(), "layer chosen", [&] {
            m_layer_index = index;
            // The entry index is reset before the tiles are rebuilt, because rebuild_tiles()
            // checks the tile at that index and the new layer may have fewer entries.
            m_entry_index = 0;
            rebuild_tiles();
            show_entry();
        });
    });
    layout->addWidget(m_layer_segments, 0, Qt::AlignVCenter);
    return header;
}

QWidget* OnboardProfileEditorDialog::build_grid_card() {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(caption(tr("BUTTONS"), card));
    m_tile_grid = new QGridLayout();
    m_tile_grid->setSpacing(8);
    layout->addLayout(m_tile_grid);
    layout->addStretch(1);
    m_tile_group = new QButtonGroup(this);
    m_tile_group->setExclusive(true);
    // Choosing a button only refills the form. The tiles stay, and the exclusive group moves the
    // checked mark by itself.
    connect(m_tile_group, &QButtonGroup::idClicked, this, [this](int index) {
        guard_slot(logger(), "button chosen", [&] {
            m_entry_index = index;
            show_entry();
        });
    });
    return card;
}

// Adding the fields to the layout makes the page their parent, whatever parent they were created
// with. The hint label exists only when the hint is not empty, and it sits below the fields, with
// the stretch keeping everything at the top.
QWidget* OnboardProfileEditorDialog::field_page(const QString& hint,
                                                const QList<QWidget*>& fields) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget* field : fields)
        layout->addWidget(field);
    if (!hint.isEmpty()) {
        auto* label = new QLabel(hint, page);
        label->setObjectName(QStringLiteral("fieldHint"));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return page;
}

QWidget* OnboardProfileEditorDialog::build_entry_card() {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("card"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    m_entry_title = new QLabel(card);
    m_entry_title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(m_entry_title);

    m_unreadable_note = notice(QString(), card, &m_unreadable_text);
    // The note shows raw text that came from the keypad. QLabel would otherwise guess the format
    // and could render parts of that text as markup.
    m_unreadable_text->setTextFormat(Qt::PlainText);
    // The button goes into the banner's own layout, so it is shown and hidden together with the
    // note.
    auto* raw_holder = qobject_cast<QVBoxLayout*>(m_unreadable_note->layout());
    m_clear_unreadable = new QPushButton(tr("Clear it on the keypad"), m_unreadable_note);
    m_clear_unreadable->setObjectName(QStringLiteral("clearUnreadableButton"));
    connect(m_clear_unreadable, &QPushButton::clicked, this, [this] {
        guard_slot(logger(), "clear unreadable", [&] { clear_unreadable_entry(); });
    });
    raw_holder->addWidget(m_clear_unreadable, 0, Qt::AlignLeft);
    layout->addWidget(m_unreadable_note);

    layout->addWidget(caption(tr("MACRO TYPE"), card));
    m_type = new QComboBox(card);
    m_type->setObjectName(QStringLiteral("typeCombo"));
    // The item data holds the enum value, which on_data_edited() turns back into the type; the
    // item's index selects the page.
    for (ActionType type : device_types())
        m_type->addItem(type_label(type), int(type));
    layout->addWidget(m_type);

    layout->addWidget(caption(tr("DETAILS"), card));
    m_pages = new QStackedWidget(card);

    auto* none = field_page(tr("Saving clears this button on the keypad."), {});
    // Finds the label by the object name field_page() gives it. This needs a hint that is not
    // empty: without one the pointer would be null, and show_entry() uses it without a check.
    m_none_hint = none->findChild<QLabel*>(QStringLiteral("fieldHint"));

    auto* keys_row = new QWidget(card);
    auto* keys_layout = new QHBoxLayout(keys_row);
    keys_layout->setContentsMargins(0, 0, 0, 0);
    keys_layout->setSpacing(6);
    m_keys = new QLineEdit(keys_row);
    m_keys->setObjectName(QStringLiteral("keysEdit"));
    m_keys->setPlaceholderText(tr("e.g. Ctrl+Shift+C"));
    keys_layout->addWidget(m_keys, 1);
    m_keyboard = new QToolButton(keys_row);
    m_keyboard->setObjectName(QStringLiteral("keyboardButton"));
    m_keyboard->setProperty("role", QStringLiteral("icon"));
    m_keyboard->setIcon(QIcon(QStringLiteral(":/icons/glyphs/keyboard.png")));
    m_keyboard->setToolTip(tr("Choose the keys on the virtual keyboard"));
    keys_layout->addWidget(m_keyboard);
    auto* keys = field_page(tr("Key names joined by \"+\". A combination left empty is not "
                               "sent: the keypad keeps what it has."),
                            {keys_row});

    m_text = new QLineEdit(card);
    m_text->setObjectName(QStringLiteral("textEdit"));
    m_text->setPlaceholderText(tr("Text the keypad types"));
    auto* text = field_page(tr("Typed by the keypad itself, one line."), {m_text});

    m_media = choice_combo(kMediaChoices, card);
    auto* media = field_page(QString(), {m_media});

    m_layer_action = choice_combo(kLayerChoices, card);
    m_layer_target = new QSpinBox(card);
    // The spin box pulls values into this range, so a stored target of 300 would be displayed as
    // 255.
    m_layer_target->setRange(0, 255);
    m_layer_target->setPrefix(tr("Layer "));
    auto* layer = field_page(tr("What the button does with the layers of the keypad."),
                             {m_layer_action, m_layer_target});

    m_mouse_button = choice_combo(kMouseChoices, card);
    auto* click = field_page(QString(), {m_mouse_button});

    auto* move_row = new QWidget(card);
    auto* move_layout = new QHBoxLayout(move_row);
    move_layout->setContentsMargins(0, 0, 0, 0);
    move_layout->setSpacing(6);
    // Makes one spin box per axis and appends it to the row, so the order of the calls below is
    // the order on screen.
    const auto move_spin = [&](const QString& prefix) {
        auto* spin = new QSpinBox(move_row);
        spin->setRange(-32767, 32767);
        spin->setPrefix(prefix);
        move_layout->addWidget(spin, 1);
        return spin;
    };
    m_move_x = move_spin(tr("X "));
    m_move_y = move_spin(tr("Y "));
    m_move_wheel = move_spin(tr("Wheel "));
    auto* move = field_page(tr("Steps per press; negative values move left, up or scroll down."),
                            {move_row});

    m_quantum = choice_combo(kQuantumChoices, card);
    auto* quantum = field_page(QString(), {m_quantum});

    // The order must equal that of device_types(), as the type combo's index is used directly as
    // the page index. For example, layer is fifth in both and has index 4.
    for (QWidget* page : {none, keys, text, media, layer, click, move, quantum})
        m_pages->addWidget(page);
    layout->addWidget(m_pages, 1);

    // The signals are connected only after the combos are filled. Adding the first item already
    // changes the current index, and that would otherwise run the edit path before there is an
    // entry to edit.
    connect(m_type, &QComboBox::currentIndexChanged, this,
            [this] { guard_slot(logger(), "type chosen", [&] { on_type_chosen(); }); });
    const auto edited = [this] { guard_slot(logger(), "entry edited", [&] { on_data_edited(); }); };
    // textEdited fires for typing but not for setText(). Filling the form is thus silent for the
    // text fields, and code that sets text as an edit has to call on_data_edited() itself.
    connect(m_keys, &QLineEdit::textEdited, this, edited);
    connect(m_text, &QLineEdit::textEdited, this, edited);
    // Unlike textEdited, this signal and valueChanged below also fire when code sets the value,
    // which is why show_entry() raises m_loading while it fills the form.
    for (QComboBox* combo : {m_media, m_layer_action, m_mouse_button, m_quantum})
        connect(combo, &QComboBox::currentIndexChanged, this, edited);
    for (QSpinBox* spin : {m_layer_target, m_move_x, m_move_y, m_move_wheel})
        connect(spin, &QSpinBox::valueChanged, this, edited);
    connect(m_keyboard, &QToolButton::clicked, this,
            [this] { guard_slot(logger(), "virtual keyboard", [&] { open_virtual_keyboard(); }); });
    return card;
}

QString OnboardProfileEditorDialog::button_name(int button) const {
    // Button numbers start at 0, so button 0 is "Key 1". With eleven buttons per layer, 9 is the
    // left and 10 the right navigation key; with any other count the plain numbering simply
    // continues.
    if (EXPECTED_BUTTONS_PER_LAYER == GRID_KEYS + 2 && button >= GRID_KEYS)
        return button == GRID_KEYS ? tr("Left nav") : tr("Right nav");
    return tr("Key %1").arg(button + 1);
}

void OnboardProfileEditorDialog::build_layer_segments() {
    const QList<OnboardTableModel::Layer>& layers = m_model.layers();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        auto* segment = new QToolButton(m_layer_segments);
        segment->setObjectName(QStringLiteral("segment"));
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setText(tr("Layer %1").arg(layers[i].number));
        segment->setChecked(i == m_layer_index);
        // The id is the position in the list and not the layer's number, because the click handler
        // stores it as m_layer_index. The number appears only in the text.
        m_layer_group->addButton(segment, int(i));
        m_segments_layout->addWidget(segment);
    }
}

void OnboardProfileEditorDialog::rebuild_tiles() {
    for (QToolButton* tile : std::as_const(m_tiles)) {
        // The old tile leaves the group at once, so its id cannot clash with that of a new tile.
        // Its deletion waits for the event loop, which keeps the object alive if one of its own
        // signals is still being handled.
        m_tile_group->removeButton(tile);
        tile->deleteLater();
    }
    m_tiles.clear();
    // With no layer to show, the old tiles are gone and the list stays empty.
    if (m_layer_index < 0 || m_layer_index >= m_model.layers().size())
        return;
    const OnboardTableModel::Layer& layer = m_model.layers()[m_layer_index];
    for (qsizetype i = 0; i < layer.entries.size(); ++i) {
        auto* tile = new QToolButton(this);
        tile->setObjectName(QStringLiteral("entryTile"));
        tile->setCheckable(true);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* inner = new QVBoxLayout(tile);
        inner->setContentsMargins(12, 8, 12, 8);
        inner->setSpacing(2);
        for (const char* name : {"tileCaption", "tileSummary", "tileType"}) {
            auto* label = new QLabel(tile);
            label->setObjectName(QLatin1String(name));
            // Without this the labels, which cover much of the tile, would take the mouse events
            // and the button would miss the click.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(label);
        }
        inner->addStretch(1);
        // With eleven entries, 9 goes to row 3, column 0 and 10 to row 3, column 2, leaving the
        // middle free. Every other index fills the rows in turn, so 4 lands in row 1, column 1.
        if (EXPECTED_BUTTONS_PER_LAYER == GRID_KEYS + 2 && i >= GRID_KEYS && i < GRID_KEYS + 2)
            // The navigation pair sits under the grid, left and right.
            m_tile_grid->addWidget(tile, GRID_KEYS / GRID_COLUMNS, i == GRID_KEYS ? 0 : 2);
        else
            m_tile_grid->addWidget(tile, int(i) / GRID_COLUMNS, int(i) % GRID_COLUMNS);
        // As with the layers, the id is the index in the list, which the click handler stores as
        // m_entry_index.
        m_tile_group->addButton(tile, int(i));
        // The tile has to be in m_tiles before it is refreshed, since refresh_tile() finds it
        // there by index.
        m_tiles.append(tile);
        refresh_tile(int(i));
    }
    // Restores the checked mark without a click, so the form is not refilled from here; callers
    // run show_entry() themselves.
    if (m_entry_index >= 0 && m_entry_index < m_tiles.size())
        m_tiles[m_entry_index]->setChecked(true);
}

void OnboardProfileEditorDialog::refresh_tile(int index) {
    // This also covers m_layer_index: tiles exist only while it names a valid layer, because
    // rebuild_tiles() leaves the list empty otherwise.
    if (index < 0 || index >= m_tiles.size())
        return;
    const Entry& entry = m_model.layers()[m_layer_index].entries[index];
    QToolButton* tile = m_tiles[index];
    auto* title = tile->findChild<QLabel*>(QStringLiteral("tileCaption"));
    auto* text = tile->findChild<QLabel*>(QStringLiteral("tileSummary"));
    auto* type = tile->findChild<QLabel*>(QStringLiteral("tileType"));
    // The mark depends on changed() and not on whether the change has been written, so it is a
    // separate matter from the "not yet on the keypad" count in the footer.
    const bool edited = entry.changed();
    const QString name = button_name(entry.button).toUpper();
    title->setText(edited ? name + tr(" · EDITED") : name);
    WindowStyle::set_style_property(title, "edited",
                                    edited ? QStringLiteral("true") : QStringLiteral("false"));
    QString line = summary(entry.action);
    QString state = QStringLiteral("normal");
    // The tooltip takes the summary before the branches below replace the line with a status text.
    QString tip = line;
    // A kept entry must carry an unreadable or a not_read record: the branch without the first
    // reads the second directly.
    if (entry.kept()) {
        // Shown as read, but the keypad may hold something else here: it keeps that.
        if (entry.unreadable) {
            line = tr("Not readable");
            state = QStringLiteral("unreadable");
            tip = entry.unreadable->entry;
        } else {
            if (line.isEmpty())
                line = tr("Not read");
            state = QStringLiteral("notread");
            tip = tr("Not read from the keypad as it holds it: %1").arg(entry.not_read->reason);
        }
        type->setText(tr("Kept as it is"));
    } else {
        type->setText(entry.action.action_type == ActionType::NONE
                          ? QString()
                          : type_label(entry.action.action_type));
    }
    // The placeholder and the style flag use the same test on the line, so the paler style appears
    // exactly when "Empty" is shown.
    text->setText(line.isEmpty() ? tr("Empty") : line);
    WindowStyle::set_style_property(
        text, "empty", line.isEmpty() ? QStringLiteral("true") : QStringLiteral("false"));
    WindowStyle::set_style_property(tile, "state", state);
    tile->setToolTip(tip);
}

// Returns null unless both indexes are in range, and other methods rely on that as their only
// range check. Look the entry up again after an edit instead of holding on to the pointer, which
// leads into the model's own data.
const OnboardProfileEditorDialog::Entry* OnboardProfileEditorDialog::current_entry() const {
    if (m_layer_index < 0 || m_layer_index >= m_model.layers().size())
        return nullptr;
    const QList<Entry>& entries = m_model.layers()[m_layer_index].entries;
    if (m_entry_index < 0 || m_entry_index >= entries.size())
        return nullptr;
    return &entries[m_entry_index];
}

void OnboardProfileEditorDialog::edit_current_entry(const Action& action) {
    // The model is addressed by layer number and button number, while the dialog works with list
    // positions, so both are translated here. Without a current entry nothing happens.
    if (const Entry* entry = current_entry())
        m_model.set_action(m_model.layers()[m_layer_index].number, entry->button, action);
}

// Copies the current entry into the form, the reverse of action_from_inputs(). Every page is
// filled, not just the visible one, so no input keeps a value from the entry shown before.
void OnboardProfileEditorDialog::show_entry() {
    const Entry* entry = current_entry();
    m_type->setEnabled(entry != nullptr);
    m_pages->setEnabled(entry != nullptr);
    // The inputs are disabled above and keep their old contents; the empty title is what tells the
    // user that nothing is chosen.
    if (!entry) {
        m_entry_title->setText(tr("No button"));
        m_unreadable_note->setVisible(false);
        return;
    }
    // From here to the reset below, the combos and spin boxes send change signals that must not
    // write to the model. Otherwise a half-filled form would overwrite the entry being shown.
    m_loading = true;
    m_entry_title->setText(tr("%1 · Layer %2")
                               .arg(button_name(entry->button))
                               .arg(m_model.layers()[m_layer_index].number));
    m_unreadable_note->setVisible(entry->kept());
    // Nothing is cleared while the entry is kept.
    m_none_hint->setVisible(!entry->kept());
    // The reason and the raw text are passed in a single arg() call, so a "%2" inside the reason
    // is not replaced. The raw text is cut to 160 characters.
    if (entry->kept() && entry->unreadable)
        m_unreadable_text->setText(
            tr("This entry could not be read (%1). It stays as it is on the keypad unless you "
               "change it.\nAs sent: %2")
                .arg(entry->unreadable->reason, elide(entry->unreadable->entry, 160)));
    else if (entry->kept())
        m_unreadable_text->setText(tr("This button was not read from the keypad as it holds it "
                                      "(%1). It stays as it is on the keypad unless you change "
                                      "it.")
                                       .arg(entry->not_read->reason));
    const Action& action = entry->action;
    const JsonObject& p = action.parameters;
    // A type the editor does not offer gives -1: the combo shows no choice and the first page is
    // used. on_data_edited() then ignores changes until a type is picked, so such an entry is not
    // replaced by accident.
    const qsizetype type_index = device_types().indexOf(action.action_type);
    m_type->setCurrentIndex(int(type_index));
    m_pages->setCurrentIndex(type_index < 0 ? 0 : int(type_index));
    m_keys->setText(action_conversions::text_form_empty_when_falsy(p.value("keys")));
    m_text->setText(action_conversions::text_form_empty_when_falsy(p.value("text")));
    show_member(m_media, p.value("control"));
    // The default has to be a real enum member here, because show_member() clears the combo for
    // plain text. The summary can do with the text "TO".
    show_member(m_layer_action, p.contains("layer_action")
                                    ? p.value("layer_action")
                                    : JsonValue(to_enum_member(LayerActionType::TO)));
    // Numbers outside a spin box's range are shown at its limit. The entry keeps its own number
    // until an edit builds a new action from the inputs.
    m_layer_target->setValue(int_param(action, "layer_target", 0));
    show_member(m_mouse_button, p.value("button"));
    m_move_x->setValue(int_param(action, "x", 0));
    m_move_y->setValue(int_param(action, "y", 0));
    m_move_wheel->setValue(int_param(action, "wheel", 0));
    show_member(m_quantum, p.value("quantum_key"));
    m_loading = false;

    update_changes();
}

void OnboardProfileEditorDialog::update_changes() {
    const int unwritten = m_model.unwritten_count();
    const int changes = m_model.changed_count();
    // Unwritten edits are tested first because they need the user's attention. The plain count
    // appears only when there are changes and none of them is waiting to be written.
    if (unwritten > 0)
        m_changes->setText(unwritten == 1
                               ? tr("1 button changed, not yet on the keypad")
                               : tr("%1 buttons changed, not yet on the keypad").arg(unwritten));
    else if (changes > 0)
        m_changes->setText(changes == 1 ? tr("1 button changed")
                                        : tr("%1 buttons changed").arg(changes));
    else
        m_changes->setText(tr("No changes yet"));
}

// Builds the parameters from nothing using the inputs of the given type only, so parameters the
// form has no field for are not carried over. NONE, and any type not listed, gets an empty set.
Action OnboardProfileEditorDialog::action_from_inputs(ActionType type) const {
    JsonObject p;
    switch (type) {
    case ActionType::KEYSTROKE:
        p.insert("keys", m_keys->text());
        break;
    case ActionType::WRITE_TEXT:
        p.insert("text", m_text->text());
        break;
    case ActionType::MEDIA_CONTROL:
        // An empty choice becomes the first one, so a button switched to media control starts as
        // PLAY_PAUSE. The method is const but does move the combo, and the resulting signal would
        // re-enter on_data_edited() if the caller had not raised m_loading.
        if (m_media->currentIndex() < 0)
            m_media->setCurrentIndex(0);
        p.insert("control", chosen_member<MediaControl_HID>(m_media));
        break;
    case ActionType::LAYER:
        if (m_layer_action->currentIndex() < 0)
            m_layer_action->setCurrentIndex(0);
        p.insert("layer_action", chosen_member<LayerActionType>(m_layer_action));
        p.insert("layer_target", m_layer_target->value());
        break;
    case ActionType::MOUSE_CLICK:
        if (m_mouse_button->currentIndex() < 0)
            m_mouse_button->setCurrentIndex(0);
        p.insert("button", chosen_member<MouseButton>(m_mouse_button));
        break;
    case ActionType::MOUSE_MOVE:
        p.insert("x", m_move_x->value());
        p.insert("y", m_move_y->value());
        p.insert("wheel", m_move_wheel->value());
        break;
    case ActionType::QUANTUM:
        if (m_quantum->currentIndex() < 0)
            m_quantum->setCurrentIndex(0);
        p.insert("quantum_key", chosen_member<QuantumKey>(m_quantum));
        break;
    default:
        break;
    }
    return Action(type, p);
}

void OnboardProfileEditorDialog::on_type_chosen() {
    if (m_loading)
        return;
    const int index = m_type->currentIndex();
    if (index < 0)
        return;
    // The page changes before the action is built, so the inputs on view are those the action
    // comes from. The other pages keep their contents, and switching back to a type before another
    // entry is shown brings its values back.
    m_pages->setCurrentIndex(index);
    on_data_edited();
}

void OnboardProfileEditorDialog::on_data_edited() {
    if (m_loading)
        return;
    // With no type selected there is nothing to build an action from, so the entry stays as it is.
    if (!current_entry() || m_type->currentIndex() < 0)
        return;
    m_loading = true; // filling in a default choice is no edit of its own
    const Action action = action_from_inputs(ActionType(m_type->currentData().toInt()));
    m_loading = false;
    // The whole action is replaced on every change, so while typing the model already holds the
    // text up to the last key stroke.
    edit_current_entry(action);
    // The inputs already show the entry; refilling them would move the cursor while typing.
    m_unreadable_note->setVisible(false);
    m_none_hint->setVisible(true);
    refresh_tile(m_entry_index);
    update_changes();
}

void OnboardProfileEditorDialog::clear_unreadable_entry() {
    if (!current_entry())
        return;
    // The note with this button appears for any kept entry, so one that was merely not read is
    // cleared the same way.
    edit_current_entry(Action(ActionType::NONE));
    refresh_tile(m_entry_index);
    // Here the form has to be refilled, because its type and inputs still show the old entry. This
    // also updates the count in the footer.
    show_entry();
}

void OnboardProfileEditorDialog::open_virtual_keyboard() {
    // exec() runs its own event loop, in which this window and its children may be destroyed.
    // QPointer turns null in that case, so the check after exec() does not touch a deleted dialog.
    QPointer<VirtualKeyboardDialog> keyboard =
        new VirtualKeyboardDialog(KeyNames::split(m_keys->text()), this);
    connect(keyboard, &VirtualKeyboardDialog::combination_selected, this,
            [this](const QStringList& keys) {
                guard_slot(logger(), "combination chosen", [&] {
                    m_keys->setText(keys.join(QLatin1Char('+')));
                    // The type is switched with m_loading raised so that the change is not
                    // recorded by itself. The single on_data_edited() below then stores type and
                    // keys together.
                    if (m_type->currentData().toInt() != int(ActionType::KEYSTROKE)) {
                        m_loading = true;
                        m_type->setCurrentIndex(int(device_types().indexOf(ActionType::KEYSTROKE)));
                        m_pages->setCurrentIndex(m_type->currentIndex());
                        m_loading = false;
                    }
                    // setText() does not send textEdited, so the edit has to be recorded by hand.
                    on_data_edited();
                });
            });
    keyboard->exec();
    if (keyboard)
        keyboard->deleteLater();
}

void OnboardProfileEditorDialog::save() {
    // The edits stay unsaved until the write-back reports success: it may be refused, ignored,
    // cancelled or cut off.
    m_requested = m_model.edited_config();
    // The configuration is stored before the signal goes out, because a directly connected
    // receiver may report the start of the write-back before this call returns.
    Q_EMIT sync_to_device_requested(*m_requested);
}

void OnboardProfileEditorDialog::on_write_back_started() {
    // Moves the request over and leaves m_requested empty. A start that no save from here preceded
    // thus sets m_writing to nothing, and the success that follows it marks no edits as written.
    m_writing = std::exchange(m_requested, std::nullopt);
}

void OnboardProfileEditorDialog::on_write_back_succeeded() {
    guard_slot(logger(), "on_write_back_succeeded", [&] {
        // Without a write-back that began with a save from here there is nothing to mark. A
        // repeated success report ends here too, since the first one empties m_writing.
        if (!m_writing)
            return;
        // The model gets the configuration that was sent, not the current one, because the user
        // may have gone on editing while it was being written.
        m_model.mark_written(*m_writing);
        m_writing.reset();
        update_changes();
    });
}

void OnboardProfileEditorDialog::reject() {
    // The question comes up only when there are unwritten edits. Cancel is the default, and any
    // answer but Discard returns early and leaves the dialog open with its edits.
    if (m_model.has_unwritten_edits() &&
        Prompts::ask(this, QMessageBox::Question, tr("Unsaved changes"),
                     tr("Your changes have not been saved to the keypad. Discard them?"),
                     QMessageBox::Discard | QMessageBox::Cancel,
                     QMessageBox::Cancel) != QMessageBox::Discard)
        return;
    QDialog::reject();
}

QList<int> OnboardProfileEditorDialog::layer_numbers() const {
    QList<int> out;
    for (const OnboardTableModel::Layer& layer : m_model.layers())
        out.append(layer.number);
    return out;
}

// Takes a layer's number, not its position; a number the model does not have changes nothing.
void OnboardProfileEditorDialog::select_layer(int layer) {
    for (qsizetype i = 0; i < m_model.layers().size(); ++i) {
        if (m_model.layers()[i].number == layer) {
            // A real click runs the same handler as the user's, so the tiles and the form follow,
            // and the first entry of the layer becomes the current one.
            if (QAbstractButton* segment = m_layer_group->button(int(i)))
                segment->click();
            return;
        }
    }
}

void OnboardProfileEditorDialog::select_button(int button) {
    if (m_layer_index < 0 || m_layer_index >= m_model.layers().size())
        return;
    // Searches the current layer only, so a button on another layer needs select_layer() first.
    const QList<Entry>& entries = m_model.layers()[m_layer_index].entries;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].button == button) {
            // Tiles and entries share their indexes, as rebuild_tiles() adds one tile per entry in
            // the same order.
            m_tiles[i]->click();
            return;
        }
    }
}

int OnboardProfileEditorDialog::current_layer() const {
    // Gives the layer's number rather than its index, or -1 when no layer is on show.
    return m_layer_index >= 0 && m_layer_index < m_model.layers().size()
               ? m_model.layers()[m_layer_index].number
               : -1;
}

int OnboardProfileEditorDialog::current_button() const {
    const Entry* entry = current_entry();
    return entry ? entry->button : -1;
}

bool OnboardProfileEditorDialog::is_marked_unreadable(int layer, int button) const {
    const Entry* e = m_model.entry(layer, button);
    // The record alone is not enough: an entry that carries one but is no longer kept does not
    // count as marked. An unknown layer or button gives false.
    return e && e->unreadable && e->kept();
}

QToolButton* OnboardProfileEditorDialog::tile(int button) const {
    if (m_layer_index < 0 || m_layer_index >= m_model.layers().size())
        return nullptr;
    const QList<Entry>& entries = m_model.layers()[m_layer_index].entries;
    // The second bound covers a tile list shorter than the entries; null then means that the
    // button has no tile, just as for an unknown button.
    for (qsizetype i = 0; i < entries.size() && i < m_tiles.size(); ++i)
        if (entries[i].button == button)
            return m_tiles[i];
    return nullptr;
}
