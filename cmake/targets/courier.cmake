# UpdateWorker: the version check and the installer download.
find_package(Qt6 REQUIRED COMPONENTS Network)

velmora_library(courier
    SOURCES
        src/workers/update_worker.h src/workers/update_worker.cpp
        src/workers/blocking_http_get.h src/workers/blocking_http_get.cpp
    PUBLIC hostcore Qt6::Core
    PRIVATE Qt6::Network)
