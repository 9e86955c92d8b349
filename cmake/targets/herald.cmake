# UpdateController: the update check at start-up, the user's consent, the download, the
# installer's signature check and its start.
velmora_library(herald
    SOURCES
        src/controllers/update_controller.h src/controllers/update_controller.cpp
        src/workers/installer_check_worker.h src/workers/installer_check_worker.cpp
    PUBLIC keel courier hostcore Qt6::Widgets
    PRIVATE hostui platformsigning platformdesktop)
