/*
 * Supplies only the constructor, which passes the parent to QObject for ownership.
 */
#include "views/widgets/grid_panel_signals.h"

GridPanelSignals::GridPanelSignals(QObject* parent) : QObject(parent) {}
