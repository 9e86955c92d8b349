# FlasherService: drives the external upload tool (board core, firmware upload).
velmora_library(kiln
    SOURCES src/services/flasher_service.h src/services/flasher_service.cpp
            src/services/tool_output_splitter.h src/services/tool_output_splitter.cpp
    PUBLIC hostcore Qt6::Core
    PRIVATE platformprocess)

# Where the upload tool and the firmware images are looked for: beside the executable in a
# package that ships them there, otherwise in the project folder.
option(VELMORA_PACKAGED_BUILD "Look for vendor/ and firmware/ beside the executable" OFF)
if(VELMORA_PACKAGED_BUILD)
    target_compile_definitions(kiln PRIVATE VELMORA_PACKAGED_BUILD)
else()
    target_compile_definitions(kiln PRIVATE VELMORA_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
endif()
