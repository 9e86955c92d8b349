# SerialService: the one serial link to the keypad.
velmora_library(portlink
    SOURCES src/services/serial_service.h src/services/serial_service.cpp
    PUBLIC hostcore platformserial)
