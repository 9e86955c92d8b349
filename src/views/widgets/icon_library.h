#pragma once

#include "hostui_export.h"

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <optional>

class QToolButton;
class QWidget;

// The window's built-in pictures (":/icons/...") and the loading of a button's icon, which is
// either such a resource or an image file.
class HOSTUI_EXPORT IconLibrary {
public:
    struct BuiltinIcon {
        QString path; // ":/icons/buttons/<name>.png"
        QString label;
    };

    // An icon of a picture file or resource, read only once it is first drawn.
    static QIcon file_icon(const QString& path);

    // The pictures offered for buttons, in menu order.
    static QList<BuiltinIcon> button_icons();

    // A glyph of the window's own controls; the light form is drawn in white for dark buttons.
    static QIcon glyph(const QString& name, bool light = false);
    // A tool button that shows one glyph (the style sheet's "icon" role), with `tip` as its tool
    // tip and, unless another one is given, as its accessible name.
    static QToolButton* glyph_button(QWidget* parent, const char* object_name,
                                     const QString& glyph_name, int icon_size, const QString& tip,
                                     const QString& accessible_name = QString());
    static QIcon app_icon();

    // The picture a button's icon text names, scaled to fit size×size (device pixels follow
    // the screen ratio). Null when there is no icon or when it cannot be read.
    static QPixmap button_pixmap(const std::optional<QString>& icon, int size, qreal ratio = 1.0);
    // True when the icon text names something (resource or file) that cannot be read.
    static bool is_unreadable(const std::optional<QString>& icon);

    // File-dialog filter built from the image formats this Qt can read.
    static QString image_file_filter();
};
