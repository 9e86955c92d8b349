#pragma once

#include "platformsigning_export.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace platform {

// Decides whether a downloaded program may be started. Each system has its own notion of a
// signed program; the check reads the file (and whatever signature belongs to it) as it is on
// disk, so the caller must start the same path it verified.
class PLATFORMSIGNING_EXPORT CodeSignatureCheck {
public:
    virtual ~CodeSignatureCheck();

    // Returns when the file carries a valid signature of the trusted signer over its current
    // bytes; throws CodeSignatureError otherwise.
    virtual void verify(const QString& path) = 0;
};

// The check for this system. On Linux: a detached Ed25519 signature in "<path>.sig" (the 64 raw
// signature bytes) made with the private half of `public_key_pem`; an empty key verifies nothing.
PLATFORMSIGNING_EXPORT std::unique_ptr<CodeSignatureCheck>
create_code_signature_check(const QByteArray& public_key_pem);

} // namespace platform
