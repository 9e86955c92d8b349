# The Action record.
velmora_library(action
    SOURCES src/models/action.h src/models/action.cpp src/models/onboard_table.h
    PUBLIC hostcore)
