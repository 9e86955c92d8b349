#pragma once

#include "hostui_export.h"
#include "models/button.h"

#include <QFrame>
#include <QList>
#include <map>
#include <optional>

class GridButtonWidget;
class GridPanelSignals;

// The 3×3 grid of the active space. A click on a cell asks for that button; its context menu
// offers copy and paste through the panel's GridPanelSignals.
class HOSTUI_EXPORT GridPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int COLUMNS = 3;
    static constexpr int CELLS = 9;

    explicit GridPanel(QWidget* parent = nullptr);

    GridPanelSignals* panel_signals() const { return m_signals; }

    void set_buttons(const std::map<int, Button>& buttons, int active_space);
    // Stores the button; redraws its cell when it belongs to the active space.
    void update_button(const Button& button);
    void set_selected(std::optional<int> global_button_id);

    std::optional<int> selected() const { return m_selected; }
    int active_space() const { return m_space; }
    GridButtonWidget* cell(int position) const { return m_cells.value(position); }
    std::optional<Button> button(int global_button_id) const;

Q_SIGNALS:
    void button_clicked(int global_button_id);

private:
    void refresh_cells();
    void show_context_menu(int global_button_id, const QPoint& global_pos);

    GridPanelSignals* m_signals;
    QList<GridButtonWidget*> m_cells;
    std::map<int, Button> m_buttons;
    int m_space = 0;
    std::optional<int> m_selected;
};
