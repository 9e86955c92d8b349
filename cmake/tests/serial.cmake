# Serial layer, serial port service and handshake, over pseudo-terminals.
#
# Under ThreadSanitizer (a build folder of its own, configured with -fsanitize=thread in the C++,
# executable and shared-library flags), run them with
#   TSAN_OPTIONS=ignore_noninstrumented_modules=1 ctest -R 'serial|handshake'
# The system's Qt is not instrumented: without that option TSan cannot see Qt's own locking and
# reports every queued call that crosses threads (the event is created on the listener and freed
# on the GUI thread) as a race. Our own code's accesses stay checked.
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
velmora_test(tst_scripted_device
    SOURCES tests/support/tst_scripted_device.cpp
    LIBS platformserial testserial)
