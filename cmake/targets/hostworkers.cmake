# The host's background workers that the controllers put on threads of their own.
velmora_library(hostworkers
    SOURCES
        src/workers/device_watcher_worker.h src/workers/device_watcher_worker.cpp
        src/workers/onboard_sync_worker.h src/workers/onboard_sync_worker.cpp
        src/workers/serial_connection_worker.h src/workers/serial_connection_worker.cpp
        src/workers/flasher_worker.h src/workers/flasher_worker.cpp
    PUBLIC portlink kiln hostcore Qt6::Core)
