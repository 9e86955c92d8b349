#include "platform/url_opener.h"

namespace platform {

UrlOpener::~UrlOpener() = default;

} // namespace platform
