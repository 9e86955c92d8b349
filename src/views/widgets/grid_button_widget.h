#pragma once

#include "hostui_export.h"
#include "models/button.h"

#include <QAbstractButton>

// One cell of the 3×3 grid: the button's icon, name and what it does. Inactive buttons, and
// active ones without name, action or icon, are drawn as an empty dashed slot; the selected one
// carries the accent frame.
class HOSTUI_EXPORT GridButtonWidget : public QAbstractButton {
    Q_OBJECT
public:
    // position: 0-8 inside the space.
    explicit GridButtonWidget(int position, QWidget* parent = nullptr);

    void set_button(const Button& button);
    const Button& button() const { return m_button; }
    int global_id() const { return m_button.global_id; }
    int position() const { return m_position; }

    void set_selected(bool selected);
    bool is_selected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void context_menu_requested(int global_button_id, const QPoint& global_pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refresh_texts();

    int m_position;
    Button m_button;
    bool m_in_use = false; // drawn as a configured button rather than an empty slot
    bool m_selected = false;
};
