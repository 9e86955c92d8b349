# The profile store.
velmora_library(profilestore
    SOURCES src/services/config_service.h src/services/config_service.cpp
    PUBLIC hostmodels hostcore
    PRIVATE platformfiles)
