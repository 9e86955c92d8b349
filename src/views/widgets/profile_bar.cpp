/*
 * Shows the profile names in a combo box beside create, rename and delete buttons and turns what
 * the user does there into signals; it changes no profile itself. State comes in through
 * set_profiles and set_active, in either order, since both look the active name up in the list
 * again. User actions run inside guard_slot to a handler that asks through Prompts where needed
 * and then emits. m_active, not the combo's index, records the active profile, so the combo is set
 * back to it once a choice has been reported.
 */
#include "views/widgets/profile_bar.h"

#include "views/widgets/icon_library.h"
#include "views/widgets/prompts.h"
#include "views/widgets/slot_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStylePainter>
#include <QToolButton>

namespace {
VELMORA_LOGGER(logger, "velmora.views.widgets.profile_bar")

// Shows a name too long for its width with "…" at the end instead of cutting it off.
class NameComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Frame and label are drawn separately so that the text can be replaced in between. Only the
    // style option gets the shortened copy; the item keeps its full name, which findText and
    // itemText rely on.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // Index -1 is what show_active leaves for a name that is not listed. The placeholder then
        // passes through the same shortening as a name.
        if (currentIndex() < 0 && !placeholderText().isEmpty()) {
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
            option.currentText = placeholderText();
        }
        // The edit field leaves out the frame and the arrow, so measuring against the whole widget
        // would let a long name run under the arrow.
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        option.currentText =
            option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, field.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};
} // namespace

ProfileBar::ProfileBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* label = new QLabel(tr("PROFILE"), this);
    label->setProperty("role", QStringLiteral("caption"));
    layout->addWidget(label);
    layout->addSpacing(4);

    m_combo = new NameComboBox(this);
    m_combo->setObjectName(QStringLiteral("profileCombo"));
    m_combo->setMinimumWidth(190);
    // A long name neither widens the bar nor is cut off: it ends in "…".
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(18);
    m_combo->setPlaceholderText(tr("No profile"));
    m_combo->setAccessibleName(tr("Profile"));
    layout->addWidget(m_combo);

    m_create = IconLibrary::glyph_button(this, "createProfileButton", QStringLiteral("plus"), 18,
                                         tr("New profile"));
    m_rename = IconLibrary::glyph_button(this, "renameProfileButton", QStringLiteral("edit"), 18,
                                         tr("Rename profile"));
    m_delete = IconLibrary::glyph_button(this, "deleteProfileButton", QStringLiteral("trash"), 18,
                                         tr("Delete profile"));
    layout->addWidget(m_create);
    layout->addWidget(m_rename);
    layout->addWidget(m_delete);

    // activated() is the user's choice only; programmatic refills never raise it.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        guard_slot(logger(), "profile chosen", [&] { on_activated(index); });
    });
    connect(m_create, &QToolButton::clicked, this,
            [this] { guard_slot(logger(), "create profile", [&] { ask_create(); }); });
    connect(m_rename, &QToolButton::clicked, this,
            [this] { guard_slot(logger(), "rename profile", [&] { ask_rename(); }); });
    connect(m_delete, &QToolButton::clicked, this,
            [this] { guard_slot(logger(), "delete profile", [&] { ask_delete(); }); });
    // No name is active yet, so rename and delete start disabled while create stays usable.
    update_buttons();
}

void ProfileBar::set_profiles(const QStringList& names) {
    // Clearing and filling can move the current index. The blocker in show_active nests inside
    // this one and restores the state it found, so signals stay blocked until this method returns.
    const QSignalBlocker blocker(m_combo);
    m_combo->clear();
    m_combo->addItems(names);
    show_active();
    update_buttons();
}

// The name may arrive before the list that holds it: it is kept, the placeholder shows, and the
// two buttons stay disabled until set_profiles brings the name.
void ProfileBar::set_active(const QString& name) {
    m_active = name;
    show_active();
    update_buttons();
}

void ProfileBar::show_active() {
    const QSignalBlocker blocker(m_combo);
    // A missing name gives -1, which setCurrentIndex takes as no selection.
    const int index = m_combo->findText(m_active);
    m_combo->setCurrentIndex(index);
    m_combo->setToolTip(index >= 0 ? m_active : QString());
}

void ProfileBar::update_buttons() {
    const bool has_active = !m_active.isEmpty() && m_combo->findText(m_active) >= 0;
    m_rename->setEnabled(has_active);
    m_delete->setEnabled(has_active);
}

// Picking the row already shown raises activated() too; that ends here without a signal.
void ProfileBar::on_activated(int index) {
    const QString name = m_combo->itemText(index);
    if (name.isEmpty() || name == m_active)
        return;
    // A directly connected slot may call set_active or refill the list before this returns, which
    // is why the name was copied out first. With "A" active and "B" picked, the combo stays on "B"
    // only if m_active has become "B" by then.
    emit profile_chosen(name);
    // The list shows what the store made active: after a successful switch that is the new
    // name, after a refused one it is still the old.
    show_active();
}

void ProfileBar::ask_create() {
    const std::optional<QString> name =
        Prompts::ask_text(window(), tr("New profile"), tr("Name of the new profile:"));
    if (name)
        emit create_requested(*name);
}

void ProfileBar::ask_rename() {
    if (m_active.isEmpty())
        return;
    // The dialog runs its own event loop, in which set_active can change m_active. The copy keeps
    // the question and the signal about the same profile.
    const QString old_name = m_active;
    const std::optional<QString> name = Prompts::ask_text(
        window(), tr("Rename profile"), tr("New name for \"%1\":").arg(old_name), old_name);
    // The comparison is case-sensitive: "Work" to "work" is a rename, while "Work " comes back
    // trimmed and counts as unchanged.
    if (name && *name != old_name)
        emit rename_requested(old_name, *name);
}

void ProfileBar::ask_delete() {
    if (m_active.isEmpty())
        return;
    const QString name = m_active;
    const QMessageBox::StandardButton answer = Prompts::ask(
        window(), QMessageBox::Warning, tr("Delete profile"),
        tr("Delete the profile \"%1\" with all its buttons and icons?\n\nThis cannot be undone.")
            .arg(name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // No is the default button, and a dialog that went away yields NoButton, so only an explicit
    // Yes deletes.
    if (answer == QMessageBox::Yes)
        emit delete_requested(name);
}
