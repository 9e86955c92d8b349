# The action executor, with the macro worker it runs macros on (built here so that the executor
# and the worker, which call each other, live in one library).
velmora_library(spindle
    SOURCES
        src/services/action_executor.h src/services/action_executor.cpp
        src/services/command_tokenizer.h src/services/command_tokenizer.cpp
        src/workers/macro_worker.h src/workers/macro_worker.cpp
    PUBLIC action hostcore platformdesktop Qt6::Core Qt6::Gui)
