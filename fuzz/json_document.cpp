// The profile document reader: whatever it accepts can be written in both forms and reads back
// equal, and its log text can always be made.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<JsonValue> value = fuzz::document_of(data, size);
    if (!value)
        return 0;
    fuzz::require(json_parse(json_dump(*value, JsonLineEnding::LF)) == *value,
                  "the written document reads back equal");
    fuzz::require(json_parse(json_dump_compact(*value)) == *value,
                  "the single-line form reads back equal");
    fuzz::require(!value->debug_text().isEmpty(), "a log text is made");
    return 0;
}
