#include "views/widgets/icon_library.h"

#include <QCache>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QToolButton>
#include <memory>

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("IconLibrary", text);
}

// The built-in pictures are PNG files, named so: probing their format would load every image
// format plugin (and the libraries behind them) to ask each whether it can read the file.
void skip_format_probe(QImageReader& reader, const QString& path) {
    if (path.startsWith(QLatin1String(":/"))) {
        reader.setFormat(QFileInfo(path).suffix().toLatin1());
        reader.setAutoDetectImageFormat(false);
    }
}

// The part of the cache keys that names a file as it is now: a resource never changes, and a
// replaced icon file has a new time.
QString file_key(const QString& path) {
    return QStringLiteral("%1:%2").arg(path).arg(
        path.startsWith(QLatin1String(":/")) ? 0
                                             : QFileInfo(path).lastModified().toMSecsSinceEpoch());
}

// The last few pictures read, whole: a button's icon is asked for at the grid cell's size and at
// the size of the check for an unreadable file, and each would read the file again.
QImage read_source(const QString& path, const QString& key) {
    static QCache<QString, QImage> sources(512); // cost in KiB
    if (const QImage* source = sources.object(key))
        return *source;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    skip_format_probe(reader, path);
    auto source = std::make_unique<QImage>(reader.read());
    const QImage image = *source;
    const qsizetype cost = qMax<qsizetype>(1, image.sizeInBytes() / 1024);
    sources.insert(key, source.release(), cost);
    return image;
}

QPixmap read_scaled(const QString& path, int px) {
    // A cache keyed on path, size and the file's time keeps grid repaints cheap while still
    // noticing an icon file that was replaced.
    const QString file = file_key(path);
    const QString key = QStringLiteral("velmora-icon:%1:%2").arg(px).arg(file);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image = read_source(path, file);
    if (image.isNull())
        return QPixmap();
    image = image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// A picture file that is read when the icon is first drawn or measured, not when it is made: a
// QIcon made from a file decodes it at once, and the window makes dozens of icons (menus, tool
// buttons) before its first paint, most of which are never shown.
class LazyFileIconEngine : public QIconEngine {
public:
    explicit LazyFileIconEngine(QString path) : m_path(std::move(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (m_icon)
            return m_icon->actualSize(size, mode, state);
        // Layouts measure many icons that are never drawn (menus, hidden editor pages): the
        // picture's header tells its size without decoding it, and the answer is the one of
        // the picture's own, scaled down to fit.
        if (!m_whole) {
            QImageReader reader(m_path);
            skip_format_probe(reader, m_path);
            m_whole = reader.size();
        }
        const QSize whole = *m_whole;
        if (!whole.isValid())
            return loaded().actualSize(size, mode, state);
        return whole.width() > size.width() || whole.height() > size.height()
                   ? whole.scaled(size, Qt::KeepAspectRatio)
                   : whole;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return loaded().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // `size` is in device pixels here.
        return loaded().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return loaded().availableSizes(mode, state);
    }
    bool isNull() override { return m_icon ? m_icon->isNull() : !QFile::exists(m_path); }
    QString key() const override { return QStringLiteral("velmora-lazy-file"); }
    QIconEngine* clone() const override {
        auto* copy = new LazyFileIconEngine(m_path);
        copy->m_icon = m_icon;
        return copy;
    }

private:
    const QIcon& loaded() {
        if (!m_icon) {
            // Icons of one picture share its decoded copy: a glyph shows on several controls,
            // and the grid makes its cells' glyph icons anew for each paint.
            const QString key = QStringLiteral("velmora-picture:") + m_path;
            QPixmap pixmap;
            if (!QPixmapCache::find(key, &pixmap)) {
                QImageReader reader(m_path);
                skip_format_probe(reader, m_path);
                const QImage image = reader.read();
                if (!image.isNull()) {
                    pixmap = QPixmap::fromImage(image);
                    QPixmapCache::insert(key, pixmap);
                }
            }
            m_icon = std::make_shared<QIcon>(pixmap.isNull() ? QIcon() : QIcon(pixmap));
        }
        return *m_icon;
    }

    QString m_path;
    std::optional<QSize> m_whole; // from the picture's header, before it is decoded
    std::shared_ptr<QIcon> m_icon;
};

} // namespace

QIcon IconLibrary::file_icon(const QString& path) {
    return QIcon(new LazyFileIconEngine(path));
}

QList<IconLibrary::BuiltinIcon> IconLibrary::button_icons() {
    auto icon = [](const char* name, const QString& label) {
        return BuiltinIcon{QStringLiteral(":/icons/buttons/%1.png").arg(QLatin1String(name)),
                           label};
    };
    return {
        icon("play_pause", tr("Play / Pause")),
        icon("previous_track", tr("Previous track")),
        icon("next_track", tr("Next track")),
        icon("volume_down", tr("Volume down")),
        icon("volume_up", tr("Volume up")),
        icon("mute", tr("Mute")),
        icon("mic", tr("Microphone")),
        icon("keyboard", tr("Keyboard")),
        icon("text", tr("Text")),
        icon("copy", tr("Copy")),
        icon("paste", tr("Paste")),
        icon("macro", tr("Macro")),
        icon("globe", tr("Web")),
        icon("mail", tr("Mail")),
        icon("chat", tr("Chat")),
        icon("app", tr("Program")),
        icon("terminal", tr("Terminal")),
        icon("code", tr("Code")),
        icon("folder", tr("Folder")),
        icon("camera", tr("Screenshot")),
        icon("clock", tr("Clock")),
        icon("lock", tr("Lock")),
        icon("home", tr("Home")),
        icon("star", tr("Star")),
    };
}

QIcon IconLibrary::glyph(const QString& name, bool light) {
    return file_icon(QStringLiteral(":/icons/glyphs/%1%2.png")
                         .arg(name, light ? QStringLiteral("_light") : QString()));
}

QToolButton* IconLibrary::glyph_button(QWidget* parent, const char* object_name,
                                       const QString& glyph_name, int icon_size, const QString& tip,
                                       const QString& accessible_name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(object_name));
    button->setProperty("role", QStringLiteral("icon"));
    button->setIcon(glyph(glyph_name));
    button->setIconSize(QSize(icon_size, icon_size));
    button->setToolTip(tip);
    button->setAccessibleName(accessible_name.isEmpty() ? tip : accessible_name);
    return button;
}

QIcon IconLibrary::app_icon() {
    return file_icon(QStringLiteral(":/icons/app/velmora.png"));
}

QPixmap IconLibrary::button_pixmap(const std::optional<QString>& icon, int size, qreal ratio) {
    if (!icon || icon->isEmpty() || size <= 0)
        return QPixmap();
    // A pipe or a device would block the window when opened: such an icon is unreadable, and
    // is never opened.
    if (!icon->startsWith(QLatin1String(":/")) && !QFileInfo(*icon).isFile())
        return QPixmap();
    const int px = qMax(1, qRound(size * ratio));
    QPixmap pixmap = read_scaled(*icon, px);
    if (!pixmap.isNull())
        pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

bool IconLibrary::is_unreadable(const std::optional<QString>& icon) {
    if (!icon || icon->isEmpty())
        return false;
    return button_pixmap(icon, 16).isNull();
}

QString IconLibrary::image_file_filter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    patterns.removeDuplicates();
    return tr("Images (%1)").arg(patterns.join(QLatin1Char(' '))) + QStringLiteral(";;") +
           tr("All files (*)");
}
