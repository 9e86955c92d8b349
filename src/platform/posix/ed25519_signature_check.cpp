#include "platform/posix/ed25519_signature_check.h"

#include "platform/code_signature_error.h"

#include <QFile>

#include <memory>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace platform::posix {

namespace {

constexpr qint64 SIGNATURE_BYTES = 64;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The reason OpenSSL queued for its last failure, and an empty queue for the next call.
QString openssl_reason() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("unknown reason");
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

std::unique_ptr<EVP_PKEY, PkeyFree> read_public_key(const QByteArray& pem) {
    if (pem.trimmed().isEmpty())
        throw CodeSignatureError(
            QStringLiteral("no public key is configured to check update signatures"));
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        throw CodeSignatureError(QStringLiteral("cannot read the public key: ") + openssl_reason());
    std::unique_ptr<EVP_PKEY, PkeyFree> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key)
        throw CodeSignatureError(QStringLiteral("the configured public key is not readable: ") +
                                 openssl_reason());
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw CodeSignatureError(QStringLiteral("the configured public key is not an Ed25519 key"));
    return key;
}

QByteArray read_signature(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CodeSignatureError(
            QStringLiteral("no signature found at '%1': %2").arg(path, file.errorString()));
    // One byte more than a signature, so that a longer file shows up as malformed.
    const QByteArray signature = file.read(SIGNATURE_BYTES + 1);
    if (signature.size() != SIGNATURE_BYTES)
        throw CodeSignatureError(
            QStringLiteral("the signature at '%1' is not a 64-byte Ed25519 signature").arg(path));
    return signature;
}

} // namespace

Ed25519SignatureCheck::Ed25519SignatureCheck(QByteArray public_key_pem)
    : m_public_key_pem(std::move(public_key_pem)) {}

QString Ed25519SignatureCheck::signature_path(const QString& path) {
    return path + QStringLiteral(".sig");
}

void Ed25519SignatureCheck::verify(const QString& path) {
    const auto key = read_public_key(m_public_key_pem);
    const QByteArray signature = read_signature(signature_path(path));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CodeSignatureError(
            QStringLiteral("cannot read '%1': %2").arg(path, file.errorString()));
    // Ed25519 signs the message as a whole, so the file is mapped rather than copied.
    const qint64 size = file.size();
    const uchar* data = nullptr;
    static const uchar empty = 0;
    if (size > 0) {
        data = file.map(0, size);
        if (!data)
            throw CodeSignatureError(
                QStringLiteral("cannot read '%1': %2").arg(path, file.errorString()));
    } else {
        data = &empty;
    }

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        throw CodeSignatureError(QStringLiteral("cannot check the signature: ") + openssl_reason());
    const int result =
        EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                         size_t(signature.size()), data, size_t(size));
    ERR_clear_error();
    if (result != 1)
        throw CodeSignatureError(
            QStringLiteral("the signature of '%1' does not match the file and the trusted key")
                .arg(path));
}

} // namespace platform::posix
