# Host workers and the feature controllers of the connection and profile management.
velmora_test(tst_device_watcher_worker
    SOURCES tests/workers/tst_device_watcher_worker.cpp
    LIBS hostworkers platformserial)
velmora_test(tst_serial_connection_worker
    SOURCES tests/workers/tst_serial_connection_worker.cpp
    LIBS hostworkers portlink testserial)
velmora_test(tst_base_controller
    SOURCES tests/controllers/tst_base_controller.cpp
    LIBS keel hostui testgui)
velmora_test(tst_connection_controller
    SOURCES tests/controllers/tst_connection_controller.cpp
    LIBS tether quiver profilestore hostworkers hostui testserial testgui)
velmora_test(tst_profile_controller
    SOURCES tests/controllers/tst_profile_controller.cpp
    LIBS quiver profilestore portlink hostui testserial testgui)
