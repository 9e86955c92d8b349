velmora_test(tst_json_document SOURCES tests/utils/tst_json_document.cpp LIBS hostcore)
velmora_test(tst_action SOURCES tests/models/tst_action.cpp LIBS action)
velmora_test(tst_profile SOURCES tests/models/tst_profile.cpp LIBS hostmodels)
velmora_test(tst_config_service SOURCES tests/services/tst_config_service.cpp LIBS profilestore)
velmora_test(tst_protocol_translator
    SOURCES tests/services/tst_protocol_translator.cpp LIBS macrowire)
velmora_test(tst_onboard_config_parser
    SOURCES tests/services/tst_onboard_config_parser.cpp LIBS almanac)
velmora_test(tst_onboard_table_model
    SOURCES tests/models/tst_onboard_table_model.cpp LIBS action almanac)
velmora_test(tst_abandoned_threads SOURCES tests/utils/tst_abandoned_threads.cpp LIBS keel hostcore)
