#include "platform/qt/qt_url_opener.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QThread>

namespace platform {

bool QtUrlOpener::open(const QUrl& url) {
    // QDesktopServices needs the GUI application and belongs to its thread.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr)
        return false;
    if (QThread::currentThread() == app->thread())
        return QDesktopServices::openUrl(url);
    return QMetaObject::invokeMethod(
        app, [url] { QDesktopServices::openUrl(url); }, Qt::QueuedConnection);
}

} // namespace platform
