# Application updates: the worker against the loopback HTTP server, the signature check with
# throw-away keys, and the controller end to end with a real installer script.
velmora_test(tst_update_worker SOURCES tests/workers/tst_update_worker.cpp LIBS courier testhttp)
velmora_test(tst_update_unconfigured SOURCES tests/workers/tst_update_unconfigured.cpp LIBS courier)
velmora_test(tst_code_signature_check
    SOURCES tests/platform/tst_code_signature_check.cpp
    LIBS platformsigning testsigning)
velmora_test(tst_update_controller
    SOURCES tests/controllers/tst_update_controller.cpp
    LIBS herald courier hostui testhttp testsigning testgui)
