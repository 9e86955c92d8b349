# What the entry point builds: the window, the services, the session and the core.
velmora_library(apphost
    SOURCES src/application_host.h src/application_host.cpp
    PUBLIC hostcore
    PRIVATE maestro hostui profilestore portlink spindle kiln Qt6::Widgets)

# The application.
add_executable(velmora
    src/main.cpp
    src/platform/posix/termination_signals.h src/platform/posix/termination_signals.cpp
    src/single_instance.h src/single_instance.cpp)
target_include_directories(velmora PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(velmora PRIVATE apphost hostcore profilestore hostui Qt6::Widgets
    Qt6::Network)
