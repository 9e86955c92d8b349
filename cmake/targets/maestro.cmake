# MainController: the application core (construction, wiring, start and shutdown, device line
# routing, button dispatch and button editing).
velmora_library(maestro
    SOURCES src/controllers/main_controller.h src/controllers/main_controller.cpp
    PUBLIC action hostmodels profilestore portlink greeting spindle tether quiver padmirror herald
           hostui hostcore Qt6::Widgets)
# Firmware flashing.
target_link_libraries(maestro PUBLIC kiln anvil)
