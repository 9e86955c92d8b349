# ProtocolTranslator: an entry of the Pro device's on-board table into its command line.
velmora_library(macrowire
    SOURCES src/services/protocol_translator.h src/services/protocol_translator.cpp
    PUBLIC action hostcore)
