// An entry of the Pro device's macro table: any object gives a record or the one type error, the
// numbers it sets are integers, and the record can be stored.
#include "fuzz_support.h"
#include "models/action.h"
#include "utils/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<JsonValue> value = fuzz::document_of(data, size);
    if (!value || !value->is_object())
        return 0;
    Action action;
    try {
        action = Action::from_json_dict(*value->as_object());
    } catch (const TypeError&) {
        return 0;
    }
    for (const char* key : {"layer_target", "x", "y", "wheel"}) {
        const JsonValue* number = action.parameters.find(QLatin1String(key));
        fuzz::require(number == nullptr || number->is_integer(), "positions are integers");
    }
    fuzz::require(!json_dump(JsonValue(action.to_dict())).isEmpty(), "the record can be stored");
    fuzz::require(!action.to_string().isEmpty(), "a text form is made");
    return 0;
}
