# Host basics: errors, logging, the JSON-like value, constants, enumerations, the session.
velmora_library(hostcore
    SOURCES
        src/_version.h
        src/utils/errors.h src/utils/errors.cpp
        src/utils/slot_guard.h
        src/utils/utf8_sequence.h
        src/utils/logging.h src/utils/logging.cpp
        src/utils/abandoned_threads.h src/utils/abandoned_threads.cpp
        src/utils/json_value.h src/utils/json_value.cpp
        src/utils/json_document.h src/utils/json_document.cpp
        src/utils/device_number.h src/utils/device_number.cpp
        src/utils/enums.h src/utils/enums.cpp
        src/utils/constants.h src/utils/constants.cpp
        src/services/session_service.h src/services/session_service.cpp
    PUBLIC Qt6::Core)
