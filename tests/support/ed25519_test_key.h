#pragma once

#include <QByteArray>
#include <memory>

// A throw-away Ed25519 key pair made with libcrypto, for signing test installers.
class Ed25519TestKey {
public:
    Ed25519TestKey();
    ~Ed25519TestKey();

    // The public half as PEM text, as the update key setting holds it.
    QByteArray public_pem() const;
    // The 64 raw signature bytes over `data`.
    QByteArray sign(const QByteArray& data) const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};
