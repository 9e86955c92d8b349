/*
 * Builds the keys from small tables of name, label and width, and keeps the choice in m_modifiers
 * and m_main rather than in the buttons. A click, Clear or the combination passed in changes those
 * two, then refresh() copies them to the keys, the display line and the lower buttons;
 * combination() reads the same two for accept() to emit. Names in the tables must be spelled as
 * KeyNames::canonical() returns them, because lookups and the match with a passed-in combination
 * compare those exact strings.
 */
#include "views/widgets/virtual_keyboard_dialog.h"

#include "views/widgets/key_names.h"
#include "views/widgets/slot_guard.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
VELMORA_LOGGER(logger, "velmora.views.widgets.virtual_keyboard_dialog")

constexpr int UNIT = 40;
constexpr int GAP = 5;

// The selectors depend on properties set further down: "role" and "kind" in key_row(), "empty" in
// refresh(). A chosen key gets its look from :checked, so setChecked() is enough to change it.
QString keycap_style() {
    return QStringLiteral(R"(
QDialog#virtualKeyboard { background: #F1F5F9; }
QLabel#combinationDisplay { background: #FFFFFF; border: 1px solid #E2E8F0; border-radius: 12px;
    padding: 12px 16px; font-size: 15pt; font-weight: 700; color: #312E81; }
QLabel#combinationDisplay[empty="true"] { color: #94A3B8; font-weight: 400; font-size: 11pt; }
QFrame#keyboardBody { background: #E2E8F0; border-radius: 14px; }
QLabel#blockCaption { color: #64748B; font-size: 8pt; font-weight: 600; }
QToolButton[role="keycap"] { background: #FFFFFF; color: #0F172A; border: 1px solid #CBD5E1;
    border-bottom: 3px solid #CBD5E1; border-radius: 7px; padding: 0px; font-size: 9pt; }
QToolButton[role="keycap"]:hover { background: #F8FAFC; border-color: #94A3B8; }
QToolButton[role="keycap"][kind="modifier"] { background: #F8FAFC; font-weight: 600; }
QToolButton[role="keycap"]:checked { background: #4F46E5; color: #FFFFFF; border-color: #4338CA; }
QDialogButtonBox QPushButton { background: #FFFFFF; color: #0F172A; border: 1px solid #CBD5E1;
    border-radius: 8px; padding: 6px 14px; min-width: 64px; }
QDialogButtonBox QPushButton:hover { background: #F8FAFC; border-color: #94A3B8; }
QDialogButtonBox QPushButton:disabled { color: #94A3B8; border-color: #E2E8F0; }
)");
}
} // namespace

VirtualKeyboardDialog::VirtualKeyboardDialog(const QStringList& current_combination,
                                             QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("virtualKeyboard"));
    setWindowTitle(tr("Key combination"));
    setStyleSheet(keycap_style());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(12);
    auto* intro = new QLabel(tr("Choose the modifiers, then the key. Click a key again to "
                                "leave it out."),
                             this);
    intro->setStyleSheet(QStringLiteral("color: #475569;"));
    layout->addWidget(intro);
    m_display = new QLabel(this);
    m_display->setObjectName(QStringLiteral("combinationDisplay"));
    m_display->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_display);

    auto* body = new QFrame(this);
    body->setObjectName(QStringLiteral("keyboardBody"));
    auto* blocks = new QHBoxLayout(body);
    blocks->setContentsMargins(12, 12, 12, 12);
    blocks->setSpacing(18);
    blocks->addWidget(build_main_block(body));
    blocks->addWidget(build_side_block(body), 0, Qt::AlignTop);
    layout->addWidget(body);

    auto* buttons = new QDialogButtonBox(this);
    // With ResetRole the button box emits neither accepted nor rejected, so Clear leaves the
    // dialog open and needs its own connection.
    m_clear = buttons->addButton(tr("Clear"), QDialogButtonBox::ResetRole);
    m_clear->setObjectName(QStringLiteral("clearCombinationButton"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_accept = buttons->addButton(tr("Use combination"), QDialogButtonBox::AcceptRole);
    m_accept->setObjectName(QStringLiteral("useCombinationButton"));
    m_accept->setDefault(true);
    // A style sheet set on the button itself wins over the dialog's, whose QPushButton rules would
    // give it the white look of the others.
    m_accept->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: #4F46E5; border: 1px solid #4F46E5; "
        "border-radius: 8px; padding: 6px 14px; font-weight: 600; }"
        "QPushButton:disabled { background: #A5B4FC; border-color: #A5B4FC; }"));
    connect(buttons, &QDialogButtonBox::accepted, this, &VirtualKeyboardDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VirtualKeyboardDialog::reject);
    connect(m_clear, &QPushButton::clicked, this,
            [this] { guard_slot(logger(), "clear combination", [&] { clear(); }); });
    layout->addWidget(buttons);

    // The current combination, in the names used here; a name the keyboard has no key for is
    // kept as the key, so accepting without changes gives the combination back.
    for (const QString& raw : current_combination) {
        const QString name = KeyNames::canonical(raw);
        if (name.isEmpty())
            continue;
        if (KeyNames::is_modifier(name)) {
            if (!m_modifiers.contains(name))
                m_modifiers.append(name);
        } else {
            m_main = name;
        }
    }
    // Has to come last: it uses m_display, m_accept and m_clear, which hold no valid pointer until
    // created above, and m_buttons, which the two build calls fill.
    refresh();
}

// Makes one button for each named entry and enters it in m_buttons, where refresh() and
// key_button() find it. Widths count in units of `unit` pixels.
QWidget* VirtualKeyboardDialog::key_row(const QList<Key>& keys, QWidget* parent, int unit) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(GAP);
    for (const Key& key : keys) {
        // An entry without a name is a blank of width times unit pixels, 20 for 0.5 at a unit of
        // 40, and gets no place in m_buttons.
        if (key.name.isEmpty()) {
            layout->addSpacing(qRound(key.width * unit));
            continue;
        }
        auto* button = new QToolButton(row);
        button->setObjectName(QStringLiteral("key_") + key.name);
        button->setProperty("role", QStringLiteral("keycap"));
        if (KeyNames::is_modifier(key.name))
            button->setProperty("kind", QStringLiteral("modifier"));
        button->setText(key.label.isEmpty() ? key.name : key.label);
        button->setToolTip(key.name);
        button->setAccessibleName(key.name);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        // A wide key also covers the gaps it spans, so that rows of equal total width line up.
        // Backspace, at 2 units, takes 2 * 40 + 1 * 5 = 85 px, as much as two keys and the gap
        // between them. Rounding can shift a row by a pixel: 1.5 units give 62.5, so 63.
        button->setFixedSize(qRound(key.width * unit + (key.width - 1) * GAP), unit);
        layout->addWidget(button);
        // A second key of the same name would take over this entry and refresh() would no longer
        // reach the first, so a name may appear on the keyboard just once.
        m_buttons.insert(key.name, button);
        // The lambda needs its own copy, because the table the key came from is gone by the time
        // of a click.
        const QString name = key.name;
        connect(button, &QToolButton::clicked, this,
                [this, name] { guard_slot(logger(), "key click", [&] { on_key_clicked(name); }); });
    }
    layout->addStretch(1);
    return row;
}

// The digit row, the Tab and CapsLock rows and the Space row each add up to 15 units, about 670
// px: 15 * 40 plus 14 gaps of 5. Widening a key there means narrowing another in the same row. The
// function rows and the Shift row, at 12.25 units, end earlier.
QWidget* VirtualKeyboardDialog::build_main_block(QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(GAP);

    QList<Key> f_row{{"Esc", "Esc", 1}, {"", "", 0.5}};
    for (int n = 1; n <= 12; ++n) {
        f_row.append({QStringLiteral("F%1").arg(n), QString(), 1});
        if (n % 4 == 0 && n < 12)
            f_row.append({"", "", 0.25});
    }
    rows->addWidget(key_row(f_row, block, UNIT));
    QList<Key> f_high{{"", "", 1.5}};
    for (int n = 13; n <= 20; ++n)
        f_high.append({QStringLiteral("F%1").arg(n), QString(), 1});
    // Gives this row keys of 30 by 30 px. The multiplication has to come first, since 3 / 4 alone
    // is 0 in integers.
    auto* high = key_row(f_high, block, UNIT * 3 / 4);
    rows->addWidget(high);
    rows->addSpacing(6);

    QList<Key> digits{{"`", "`", 1}};
    for (const char* d : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="})
        digits.append({QString::fromLatin1(d), QString(), 1});
    digits.append({"Backspace", tr("⌫ Back"), 2});
    rows->addWidget(key_row(digits, block, UNIT));

    QList<Key> top{{"Tab", tr("Tab"), 1.5}};
    for (const char* k : {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]"})
        top.append({QString::fromLatin1(k), QString(), 1});
    top.append({"\\", "\\", 1.5});
    rows->addWidget(key_row(top, block, UNIT));

    QList<Key> home{{"CapsLock", tr("Caps"), 1.75}};
    for (const char* k : {"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'"})
        home.append({QString::fromLatin1(k), QString(), 1});
    home.append({"Enter", tr("Enter ⏎"), 2.25});
    rows->addWidget(key_row(home, block, UNIT));

    QList<Key> bottom{{"Shift", tr("⇧ Shift"), 2.25}};
    for (const char* k : {"Z", "X", "C", "V", "B", "N", "M", ",", ".", "/"})
        bottom.append({QString::fromLatin1(k), QString(), 1});
    rows->addWidget(key_row(bottom, block, UNIT));

    // Only the label says Win; the tooltip, the display line and the emitted combination use the
    // name Cmd.
    rows->addWidget(key_row({{"Ctrl", tr("Ctrl"), 1.5},
                             {"Cmd", tr("Win"), 1.25},
                             {"Alt", tr("Alt"), 1.25},
                             {"Space", tr("Space"), 9.75},
                             {"Menu", tr("Menu"), 1.25}},
                            block, UNIT));
    return block;
}

// These keys go through key_row() too, so clicks and lookups work as in the main block. Labels are
// shortened and translated, the names stay fixed.
QWidget* VirtualKeyboardDialog::build_side_block(QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(GAP);
    auto caption = [block](const QString& text) {
        auto* label = new QLabel(text, block);
        label->setObjectName(QStringLiteral("blockCaption"));
        return label;
    };
    rows->addWidget(key_row({{"Print", tr("PrtSc"), 1},
                             {"ScrollLock", tr("Scroll"), 1},
                             {"Pause", tr("Pause"), 1},
                             {"NumLock", tr("Num"), 1}},
                            block, UNIT));
    rows->addSpacing(6);
    rows->addWidget(caption(tr("NAVIGATION")));
    rows->addWidget(
        key_row({{"Insert", tr("Ins"), 1}, {"Home", tr("Home"), 1}, {"PageUp", tr("PgUp"), 1}},
                block, UNIT));
    rows->addWidget(
        key_row({{"Delete", tr("Del"), 1}, {"End", tr("End"), 1}, {"PageDown", tr("PgDn"), 1}},
                block, UNIT));
    rows->addWidget(key_row({{"", "", 1}, {"Up", QStringLiteral("↑"), 1}}, block, UNIT));
    rows->addWidget(key_row({{"Left", QStringLiteral("←"), 1},
                             {"Down", QStringLiteral("↓"), 1},
                             {"Right", QStringLiteral("→"), 1}},
                            block, UNIT));
    rows->addSpacing(6);
    rows->addWidget(caption(tr("MEDIA")));
    rows->addWidget(key_row({{"Play", tr("Play"), 1},
                             {"Mute", tr("Mute"), 1},
                             {"VolDown", tr("Vol−"), 1},
                             {"VolUp", tr("Vol+"), 1}},
                            block, UNIT));
    rows->addStretch(1);
    return block;
}

// Modifiers are added or removed independently, while the other keys share the single place
// m_main. With C chosen, a click on V leaves V, and a second click on V leaves none.
void VirtualKeyboardDialog::on_key_clicked(const QString& name) {
    if (KeyNames::is_modifier(name)) {
        if (m_modifiers.contains(name))
            m_modifiers.removeAll(name);
        else
            m_modifiers.append(name);
    } else {
        m_main = m_main == name ? QString() : name;
    }
    // The clicked button is checkable and has already flipped itself; this sets every key from the
    // stored choice and so also releases the previous main key. setChecked() does not emit
    // clicked, so the call cannot lead back here.
    refresh();
}

void VirtualKeyboardDialog::clear() {
    m_modifiers.clear();
    m_main.clear();
    refresh();
}

// Walks the fixed list of modifiers instead of m_modifiers, so the order of clicks does not
// matter: Alt, then C, then Ctrl gives Ctrl, Alt, C.
QStringList VirtualKeyboardDialog::combination() const {
    QStringList keys;
    for (const QString& modifier : KeyNames::modifiers()) {
        if (m_modifiers.contains(modifier))
            keys.append(modifier);
    }
    if (!m_main.isEmpty())
        keys.append(m_main);
    return keys;
}

QToolButton* VirtualKeyboardDialog::key_button(const QString& name) const {
    return m_buttons.value(KeyNames::canonical(name));
}

void VirtualKeyboardDialog::refresh() {
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        const bool chosen =
            KeyNames::is_modifier(it.key()) ? m_modifiers.contains(it.key()) : it.key() == m_main;
        it.value()->setChecked(chosen);
    }
    const QStringList keys = combination();
    const bool empty = keys.isEmpty();
    m_display->setText(empty ? tr("Nothing chosen yet") : keys.join(QStringLiteral(" + ")));
    m_display->setProperty("empty", empty);
    // A changed property does not restyle the label by itself; the polish matches the
    // [empty="true"] rule against the value just set.
    m_display->style()->unpolish(m_display);
    m_display->style()->polish(m_display);
    m_accept->setEnabled(!empty);
    m_clear->setEnabled(!empty);
}

// Can be called directly while the accept button is disabled, so it tests for an empty combination
// itself and then leaves the dialog open.
void VirtualKeyboardDialog::accept() {
    guard_slot(logger(), "use combination", [&] {
        const QStringList keys = combination();
        if (keys.isEmpty())
            return;
        // Emitted before the dialog closes, so directly connected receivers run while it is still
        // open.
        emit combination_selected(keys);
        QDialog::accept();
    });
}
