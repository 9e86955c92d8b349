# The Action record, and the on-board table with the editor's model of it.
velmora_library(action
    SOURCES
        src/models/action.h src/models/action.cpp src/models/onboard_table.h
        src/models/onboard_table_model.h src/models/onboard_table_model.cpp
    PUBLIC hostcore)
