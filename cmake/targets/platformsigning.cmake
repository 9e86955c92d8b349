# The check a downloaded program must pass before it is started: a detached Ed25519 signature
# checked with OpenSSL's libcrypto (Debian: libssl-dev). No Windows backend is built here.
find_package(OpenSSL 3.0 REQUIRED COMPONENTS Crypto)

velmora_library(platformsigning
    SOURCES
        src/platform/code_signature_error.h src/platform/code_signature_error.cpp
        src/platform/code_signature_check.h src/platform/code_signature_check.cpp
        src/platform/posix/ed25519_signature_check.h
        src/platform/posix/ed25519_signature_check.cpp
    PUBLIC hostcore Qt6::Core
    PRIVATE OpenSSL::Crypto)
