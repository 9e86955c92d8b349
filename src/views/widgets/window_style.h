#pragma once

#include "hostui_export.h"

#include <QColor>
#include <QString>

// The window's palette and style sheet, in one place so that painted widgets and styled ones
// agree.
namespace WindowStyle {

enum Role {
    Window,
    Surface,
    SurfaceSunken,
    SurfaceHover,
    Border,
    BorderStrong,
    Text,
    TextMuted,
    TextFaint,
    Accent,
    AccentHover,
    AccentSoft,
    AccentBorder,
    Success,
    Warning,
    Danger,
};

HOSTUI_EXPORT QColor color(Role role);
HOSTUI_EXPORT QString style_sheet();

} // namespace WindowStyle

class QWidget;

namespace WindowStyle {
// Sets a style-sheet property ("role", "state", ...) and re-applies the style sheet to it.
HOSTUI_EXPORT void set_style_property(QWidget* widget, const char* name, const QString& value);
} // namespace WindowStyle
