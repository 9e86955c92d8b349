# Serial I/O below the services: a blocking port shared by a reader and several writers, its
# POSIX backend, and the listing of the system's serial ports with their hardware-id texts.
velmora_library(platformserial
    SOURCES
        src/platform/serial_port.h src/platform/serial_port.cpp
        src/platform/serial_port_error.h src/platform/serial_port_error.cpp
        src/platform/serial_line_splitter.h src/platform/serial_line_splitter.cpp
        src/platform/serial_port_factory.h src/platform/serial_port_factory.cpp
        src/platform/serial_port_listing.h src/platform/serial_port_listing.cpp
        src/platform/usb_interface.h
        src/platform/posix/posix_serial_port.h src/platform/posix/posix_serial_port.cpp
        src/platform/posix/sysfs_usb_interface.h src/platform/posix/sysfs_usb_interface.cpp
        src/platform/posix/sysfs_serial_ports.h src/platform/posix/sysfs_serial_ports.cpp
    PUBLIC Qt6::Core)
# Linux lists its ports from sysfs; other systems through Qt's serial port information.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_libraries(platformserial PRIVATE Qt6::SerialPort)
endif()
