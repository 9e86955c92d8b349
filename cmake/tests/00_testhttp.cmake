# Test support: a scripted HTTP server on 127.0.0.1 for the update tests.
add_library(testhttp STATIC
    tests/support/loopback_http_server.h tests/support/loopback_http_server.cpp)
target_include_directories(testhttp PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(testhttp PUBLIC Qt6::Core Qt6::Network)

# Test support: throw-away Ed25519 keys for signing test installers.
find_package(OpenSSL 3.0 REQUIRED COMPONENTS Crypto)
add_library(testsigning STATIC tests/support/ed25519_test_key.h tests/support/ed25519_test_key.cpp)
target_include_directories(testsigning PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(testsigning PUBLIC Qt6::Core PRIVATE OpenSSL::Crypto)
