// The stored form of an action: any object gives a record, and the record's stored form gives
// the same record again, also through a written document.
#include "fuzz_support.h"
#include "models/action.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<JsonValue> value = fuzz::document_of(data, size);
    if (!value || !value->is_object())
        return 0;
    const Action action = Action::from_dict(*value->as_object());
    const JsonObject stored = action.to_dict();
    fuzz::require(Action::from_dict(stored) == action, "the stored form gives the same record");
    const JsonValue back = json_parse(json_dump(JsonValue(stored)));
    fuzz::require(Action::from_dict(*back.as_object()) == action,
                  "the written stored form gives the same record");
    fuzz::require(!action.to_string().isEmpty(), "a text form is made");
    return 0;
}
