#pragma once

#include "hostui_export.h"

#include <QObject>

// The grid's copy and paste requests, raised from a cell's context menu.
class HOSTUI_EXPORT GridPanelSignals : public QObject {
    Q_OBJECT
public:
    explicit GridPanelSignals(QObject* parent = nullptr);

Q_SIGNALS:
    void copy_button_requested(int global_button_id);
    void paste_button_requested(int global_button_id);
};
