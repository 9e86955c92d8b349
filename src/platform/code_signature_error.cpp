#include "platform/code_signature_error.h"

namespace platform {

CodeSignatureError::~CodeSignatureError() = default;

} // namespace platform
