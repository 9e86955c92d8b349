# The macro recorder: global key events into macro steps.
velmora_library(lantern
    SOURCES src/workers/macro_recorder_worker.h src/workers/macro_recorder_worker.cpp
    PUBLIC action hostcore platformdesktop Qt6::Core)
