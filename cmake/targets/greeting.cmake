# HandshakeManager: edition detection and the Pro heartbeat.
velmora_library(greeting
    SOURCES src/services/handshake_manager.h src/services/handshake_manager.cpp
    PUBLIC portlink hostcore)
