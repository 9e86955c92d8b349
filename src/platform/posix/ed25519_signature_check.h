#pragma once

#include "platform/code_signature_check.h"

namespace platform::posix {

// A detached Ed25519 signature over the whole file, checked with OpenSSL's libcrypto against
// one pinned public key.
class Ed25519SignatureCheck final : public CodeSignatureCheck {
public:
    explicit Ed25519SignatureCheck(QByteArray public_key_pem);
    void verify(const QString& path) override;

    // Where the signature of `path` is looked for.
    static QString signature_path(const QString& path);

private:
    QByteArray m_public_key_pem;
};

} // namespace platform::posix
