#pragma once

#include "hostui_export.h"
#include "models/action.h"

#include <QList>
#include <QString>

// Words and pictures the window uses for actions: type names, media controls, one-line
// summaries for grid cells and macro steps, and the stand-in glyph of a button without icon.
class HOSTUI_EXPORT ActionLabels {
public:
    // The types a button can do on the PC, in the order the editor offers them.
    static QList<ActionType> editable_types();
    static bool is_editable(ActionType type);

    static QString type_label(ActionType type);
    // Label of a stored MediaControl value; the value itself when no member has it.
    static QString media_label(const QString& control_value);

    // Short text for a grid cell ("Ctrl+Shift+C", "Macro · 4 steps"); empty for no action.
    static QString summary(const Action& action);
    // One line of a macro step list.
    static QString step_text(const Action& action);

    // Name of the glyph under ":/icons/glyphs/" that pictures the action.
    static QString glyph_name(const Action& action);
};
