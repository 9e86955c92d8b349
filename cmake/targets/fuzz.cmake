# libFuzzer targets, one per reader of outside input, built only in a fuzzing build
# (-DVELMORA_FUZZ=ON with clang; fuzz/run_all.sh makes one). Seeds are in fuzz/corpus/<name>.
if(VELMORA_FUZZ)
    function(velmora_fuzz_target name)
        add_executable(fuzz_${name} fuzz/${name}.cpp fuzz/fuzz_support.h)
        target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    endfunction()

    velmora_fuzz_target(json_document hostcore)
    velmora_fuzz_target(action_stored action)
    velmora_fuzz_target(action_entry action)
    velmora_fuzz_target(profile hostmodels)
    velmora_fuzz_target(command_tokenizer spindle)
    velmora_fuzz_target(device_number hostcore)
    velmora_fuzz_target(hwid_text platformserial)
    velmora_fuzz_target(version_document courier)
    velmora_fuzz_target(onboard_reply almanac)
endif()
