# ProfileController: profiles, spaces, and the active space sent to the device.
velmora_library(quiver
    SOURCES src/controllers/profile_controller.h src/controllers/profile_controller.cpp
    PUBLIC keel profilestore portlink hostcore
    PRIVATE hostui)
