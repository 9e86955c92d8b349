#pragma once

#include "platform/url_opener.h"
#include "platformdesktop_export.h"

namespace platform {

// The desktop's URL handling through QDesktopServices, always on the GUI thread.
class PLATFORMDESKTOP_EXPORT QtUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

} // namespace platform
