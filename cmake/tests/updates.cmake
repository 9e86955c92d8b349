# Application updates: the worker against the loopback HTTP server, the signature check with
# throw-away keys, and the controller end to end with a real installer script.
velmora_test(tst_update_worker SOURCES tests/workers/tst_update_worker.cpp LIBS courier testhttp)
velmora_test(tst_update_unconfigured SOURCES tests/workers/tst_update_unconfigured.cpp LIBS courier)
