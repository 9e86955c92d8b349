#include "platform/code_signature_check.h"

#include "platform/posix/ed25519_signature_check.h"

namespace platform {

CodeSignatureCheck::~CodeSignatureCheck() = default;

std::unique_ptr<CodeSignatureCheck> create_code_signature_check(const QByteArray& public_key_pem) {
    return std::make_unique<posix::Ed25519SignatureCheck>(public_key_pem);
}

} // namespace platform
