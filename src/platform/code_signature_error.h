#pragma once

#include "platformsigning_export.h"
#include "utils/errors.h"

namespace platform {

// A downloaded program that must not be started: its signature is missing, malformed, made by
// another key or over other bytes, or it could not be checked at all.
class PLATFORMSIGNING_EXPORT CodeSignatureError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
    ~CodeSignatureError() override;
};

} // namespace platform
