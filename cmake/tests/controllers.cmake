# Host workers and the feature controllers of the connection and profile management.
velmora_test(tst_device_watcher_worker
    SOURCES tests/workers/tst_device_watcher_worker.cpp
    LIBS hostworkers platformserial)
velmora_test(tst_serial_connection_worker
    SOURCES tests/workers/tst_serial_connection_worker.cpp
    LIBS hostworkers portlink testserial)
