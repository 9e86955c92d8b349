# The host's Button and Profile models.
velmora_library(hostmodels
    SOURCES
        src/models/button.h src/models/button.cpp
        src/models/profile.h src/models/profile.cpp
    PUBLIC action hostcore)
