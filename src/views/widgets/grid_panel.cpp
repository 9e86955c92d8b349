/*
 * Shows the nine buttons of one space and keeps the buttons of all spaces in a map keyed by global
 * id. The constructor builds the cells once; changing space only hands them other buttons, with
 * ids running from space × 9 to space × 9 + 8. Clicks leave as button_clicked, while copy and
 * paste requests from the context menu leave through the GridPanelSignals child. The selection is
 * a global id stored apart from the cells, so it survives a change of space.
 */
#include "views/widgets/grid_panel.h"

#include "views/widgets/grid_button_widget.h"
#include "views/widgets/grid_panel_signals.h"
#include "views/widgets/icon_library.h"
#include "views/widgets/slot_guard.h"

#include <QGridLayout>
#include <QMenu>

namespace {
VELMORA_LOGGER(logger, "velmora.views.widgets.grid_panel")
}

GridPanel::GridPanel(QWidget* parent) : QFrame(parent), m_signals(new GridPanelSignals(this)) {
    setObjectName(QStringLiteral("card"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    for (int position = 0; position < CELLS; ++position) {
        auto* cell = new GridButtonWidget(position, this);
        cell->setObjectName(QStringLiteral("gridCell%1").arg(position));
        // Fills row by row: position 5 lands in row 1, column 2.
        layout->addWidget(cell, position / COLUMNS, position % COLUMNS);
        connect(cell, &QAbstractButton::clicked, this, [this, cell] {
            // The id is read at click time, since the same cell stands for another button after a
            // change of space.
            guard_slot(logger(), "grid cell click",
                       [&] { emit button_clicked(cell->global_id()); });
        });
        connect(cell, &GridButtonWidget::context_menu_requested, this,
                &GridPanel::show_context_menu);
        // Appended in position order, so an index into m_cells is the cell's position.
        m_cells.append(cell);
    }
    for (int i = 0; i < COLUMNS; ++i) {
        layout->setRowStretch(i, 1);
        layout->setColumnStretch(i, 1);
    }
}

void GridPanel::set_buttons(const std::map<int, Button>& buttons, int active_space) {
    m_buttons = buttons;
    // Limits the space to 0-4: a request for 7 shows space 4, ids 36-44. Keys are expected to
    // equal each button's global_id, because cells are looked up by key but report the button's
    // own id.
    m_space = qBound(0, active_space, 4);
    refresh_cells();
}

void GridPanel::update_button(const Button& button) {
    m_buttons.insert_or_assign(button.global_id, button);
    // Id 20 is position 2 in space 2; with space 1 active it gives 11, so the button is only
    // stored.
    const int position = button.global_id - m_space * CELLS;
    if (position >= 0 && position < CELLS)
        m_cells[position]->set_button(button);
}

void GridPanel::set_selected(std::optional<int> global_button_id) {
    m_selected = global_button_id;
    for (GridButtonWidget* cell : m_cells)
        cell->set_selected(m_selected && *m_selected == cell->global_id());
}

std::optional<Button> GridPanel::button(int global_button_id) const {
    const auto it = m_buttons.find(global_button_id);
    if (it == m_buttons.end())
        return std::nullopt;
    return it->second;
}

void GridPanel::refresh_cells() {
    for (int position = 0; position < CELLS; ++position) {
        const int id = m_space * CELLS + position;
        const auto it = m_buttons.find(id);
        // An id absent from the map still gets a fresh Button carrying that id, so clicks and menu
        // requests from the cell name the right slot.
        m_cells[position]->set_button(it != m_buttons.end() ? it->second : Button(id));
        m_cells[position]->set_selected(m_selected && *m_selected == id);
    }
}

void GridPanel::show_context_menu(int global_button_id, const QPoint& global_pos) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("gridContextMenu"));
    QAction* copy = menu.addAction(IconLibrary::glyph(QStringLiteral("copy")), tr("Copy button"));
    QAction* paste =
        menu.addAction(IconLibrary::glyph(QStringLiteral("paste")), tr("Paste button here"));
    // The captured id is that of the cell the menu was opened on, which need not be the selected
    // one.
    connect(copy, &QAction::triggered, m_signals, [this, global_button_id] {
        guard_slot(logger(), "copy request",
                   [&] { emit m_signals->copy_button_requested(global_button_id); });
    });
    connect(paste, &QAction::triggered, m_signals, [this, global_button_id] {
        guard_slot(logger(), "paste request",
                   [&] { emit m_signals->paste_button_requested(global_button_id); });
    });
    // Blocks until the menu closes, so the menu can live on the stack; dismissing it emits
    // nothing.
    menu.exec(global_pos);
}
