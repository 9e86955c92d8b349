# Serial layer, serial port service and handshake, over pseudo-terminals.
velmora_test(tst_posix_serial_port
    SOURCES tests/platform/tst_posix_serial_port.cpp
    LIBS platformserial testserial)
velmora_test(tst_serial_port_listing
    SOURCES tests/platform/tst_serial_port_listing.cpp
    LIBS platformserial)
velmora_test(tst_serial_service
    SOURCES tests/services/tst_serial_service.cpp
    LIBS portlink testserial)
velmora_test(tst_handshake_manager
    SOURCES tests/services/tst_handshake_manager.cpp
    LIBS greeting portlink testserial)
