# Base of the feature controllers.
velmora_library(keel
    SOURCES src/controllers/base_controller.h src/controllers/base_controller.cpp
    PUBLIC hostui hostcore Qt6::Core)
