# FlashController: board detection, the upload on a worker thread with its progress dialog, and
# the reconnection afterwards.
velmora_library(anvil
    SOURCES src/controllers/flash_controller.h src/controllers/flash_controller.cpp
    PUBLIC keel portlink kiln hostcore
    PRIVATE hostui hostworkers Qt6::Widgets)
