# Child processes that end together with whatever they started: a process group per child.
velmora_library(platformprocess
    SOURCES
        src/platform/process_group.h
        src/platform/posix/posix_process_group.cpp
    PUBLIC Qt6::Core)
