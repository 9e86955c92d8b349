/*
 * Shows five segments with one checked, and reports a wish to switch or rename as a signal without
 * applying it. Clicks arrive through the button group, double clicks and context menus through an
 * event filter on the segments. m_active and m_names hold the state, set_spaces replaces it, and
 * show_state copies it to the segments. An index from 0 to 4 serves as group id, list position and
 * signal argument, while the texts count from 1.
 */
#include "views/widgets/space_selector.h"

#include "views/widgets/icon_library.h"
#include "views/widgets/prompts.h"
#include "views/widgets/slot_guard.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

namespace {
VELMORA_LOGGER(logger, "velmora.views.widgets.space_selector")
}

SpaceSelector::SpaceSelector(QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* caption = new QLabel(tr("SPACE"), this);
    caption->setProperty("role", QStringLiteral("caption"));
    layout->addWidget(caption);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("segmented"));
    auto* segments = new QHBoxLayout(frame);
    segments->setContentsMargins(3, 3, 3, 3);
    segments->setSpacing(2);
    m_group->setExclusive(true);
    for (int i = 0; i < SPACES; ++i) {
        auto* segment = new QToolButton(frame);
        segment->setObjectName(QStringLiteral("segment"));
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        segment->installEventFilter(this);
        // The explicit id matters: on_segment_clicked takes it as the space index, whereas ids
        // assigned by the group itself are negative.
        m_group->addButton(segment, i);
        segments->addWidget(segment);
        m_segments.append(segment);
        m_names.append(tr("Space %1").arg(i + 1));
    }
    layout->addWidget(frame);

    m_rename = IconLibrary::glyph_button(this, "renameSpaceButton", QStringLiteral("edit"), 16,
                                         tr("Rename this space"), tr("Rename space"));
    layout->addWidget(m_rename);

    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        guard_slot(logger(), "space chosen", [&] { on_segment_clicked(index); });
    });
    connect(m_rename, &QToolButton::clicked, this,
            [this] { guard_slot(logger(), "rename space", [&] { ask_rename(m_active); }); });
    show_state();
}

void SpaceSelector::set_spaces(int active_space, const QStringList& space_names) {
    // An index out of range is clamped, so 7 becomes 4 and -1 becomes 0. The loop keeps m_names at
    // exactly SPACES entries: missing names get the default, surplus ones are ignored.
    m_active = qBound(0, active_space, SPACES - 1);
    for (int i = 0; i < SPACES; ++i)
        m_names[i] = i < space_names.size() ? space_names.at(i) : tr("Space %1").arg(i + 1);
    show_state();
}

void SpaceSelector::show_state() {
    const QSignalBlocker blocker(m_group);
    for (int i = 0; i < SPACES; ++i) {
        QToolButton* segment = m_segments[i];
        const QSignalBlocker segment_blocker(segment);
        // A blank name is replaced for display only; m_names keeps it, and ask_rename starts from
        // the stored text.
        const QString name =
            m_names.at(i).trimmed().isEmpty() ? tr("Space %1").arg(i + 1) : m_names.at(i);
        segment->setText(fontMetrics().elidedText(name, Qt::ElideRight, 120));
        segment->setToolTip(tr("Space %1: %2\nDouble-click to rename").arg(i + 1).arg(name));
        segment->setAccessibleName(name);
        // The exclusive group ignores unchecking its checked button. Going from 1 to 3, segment 1
        // stays checked until segment 3 is checked, which then releases it.
        segment->setChecked(i == m_active);
    }
}

// The click has already checked the segment. With space 0 active and 2 clicked, show_state returns
// the mark to 0 unless set_spaces made 2 active during the signal.
void SpaceSelector::on_segment_clicked(int index) {
    if (index != m_active)
        emit space_chosen(index);
    // Show the space the profile actually has active (unchanged if the switch was refused).
    show_state();
}

bool SpaceSelector::eventFilter(QObject* watched, QEvent* event) {
    const int index = m_segments.indexOf(qobject_cast<QToolButton*>(watched));
    if (index >= 0) {
        // The first click of the pair has already gone through on_segment_clicked, so a double
        // click on another segment asks for that space before it asks for a name. Returning true
        // keeps the segment from handling the second press.
        if (event->type() == QEvent::MouseButtonDblClick) {
            guard_slot(logger(), "rename space", [&] { ask_rename(index); });
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            const QPoint pos = static_cast<QContextMenuEvent*>(event)->globalPos();
            guard_slot(logger(), "space menu", [&] {
                QMenu menu(this);
                QAction* rename =
                    menu.addAction(IconLibrary::glyph(QStringLiteral("edit")), tr("Rename…"));
                // A dismissed menu returns null, which never equals the action. The rename applies
                // to the segment under the menu, which need not be the active one.
                if (menu.exec(pos) == rename)
                    ask_rename(index);
            });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpaceSelector::ask_rename(int index) {
    if (index < 0 || index >= SPACES)
        return;
    // Copied because set_spaces may replace the names while the dialog is open; the answer is
    // compared with the name the user was shown.
    const QString current = m_names.at(index);
    const std::optional<QString> name = Prompts::ask_text(
        window(), tr("Rename space"), tr("New name for space %1:").arg(index + 1), current, 40);
    if (name && *name != current)
        emit rename_requested(index, *name);
}
