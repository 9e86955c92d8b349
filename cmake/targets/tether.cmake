# ConnectionController: port list, connect and disconnect, the handshake's outcomes.
velmora_library(tether
    SOURCES src/controllers/connection_controller.h src/controllers/connection_controller.cpp
    PUBLIC keel portlink greeting hostworkers hostcore
    PRIVATE hostui Qt6::Widgets)
