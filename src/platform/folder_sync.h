#pragma once

#include "platformfiles_export.h"

#include <QString>
#include <optional>

namespace platform {

// Makes the entries of a folder durable: a file written, moved or removed in it is then found as
// it is now after a crash of the system, as a flushed file keeps its content. Returns the
// system's reason when that fails, nothing when it succeeded.
PLATFORMFILES_EXPORT std::optional<QString> sync_folder(const QString& path);

} // namespace platform
