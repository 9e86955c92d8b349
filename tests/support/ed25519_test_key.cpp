/*
 * Makes an Ed25519 key pair in libcrypto when constructed and keeps it for the object's life, so
 * the PEM text and every signature come from the same pair.
 */
#include "support/ed25519_test_key.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QtGlobal>

struct Ed25519TestKey::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

Ed25519TestKey::Ed25519TestKey() : m_key(std::make_unique<Key>()) {
    m_key->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!m_key->pkey)
        qFatal("cannot make an Ed25519 key");
}

Ed25519TestKey::~Ed25519TestKey() = default;

QByteArray Ed25519TestKey::public_pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, m_key->pkey);
    BUF_MEM* memory = nullptr;
    BIO_get_mem_ptr(bio, &memory);
    // Copies the bytes out first, as the buffer belongs to the BIO and goes with it.
    QByteArray pem(memory->data, qsizetype(memory->length));
    BIO_free(bio);
    return pem;
}

QByteArray Ed25519TestKey::sign(const QByteArray& data) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    // The digest is null because Ed25519 does its own hashing; length goes in as the buffer's 64
    // bytes and comes back as the bytes written.
    if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key->pkey) != 1 ||
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       size_t(data.size())) != 1)
        qFatal("cannot sign with the test key");
    EVP_MD_CTX_free(ctx);
    signature.resize(qsizetype(length));
    return signature;
}
