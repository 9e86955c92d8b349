# SyncController: reads the Pro device's on-board table, opens the editor, writes it back.
velmora_library(padmirror
    SOURCES src/controllers/sync_controller.h src/controllers/sync_controller.cpp
    PUBLIC keel action portlink macrowire almanac hostcore
    PRIVATE hostworkers hostui Qt6::Widgets)
