# OnboardConfigParser: the Pro device's on-board macro table into actions by layer and button.
velmora_library(almanac
    SOURCES src/services/onboard_config_parser.h src/services/onboard_config_parser.cpp
    PUBLIC action hostcore)
