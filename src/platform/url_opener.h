#pragma once

#include "platformdesktop_export.h"

#include <QUrl>

namespace platform {

// Opens a web address with the desktop's default handler (the browser).
class PLATFORMDESKTOP_EXPORT UrlOpener {
public:
    virtual ~UrlOpener();

    // Safe from any thread. Returns whether the opening was handed to the desktop; from a thread
    // other than the GUI thread the opening is posted there and true means it was posted.
    virtual bool open(const QUrl& url) = 0;
};

} // namespace platform
