// A profile document: any document gives a profile or a ValueError, and a profile that was read
// can be saved and read again unchanged.
#include "models/profile.h"
#include "fuzz_support.h"
#include "utils/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<JsonValue> value = fuzz::document_of(data, size);
    if (!value)
        return 0;
    Profile profile;
    try {
        profile = Profile::from_dict(*value);
    } catch (const ValueError&) {
        return 0;
    }
    const QByteArray saved = json_dump(JsonValue(profile.to_dict()));
    fuzz::require(Profile::from_dict(json_parse(saved)) == profile,
                  "a saved profile reads back unchanged");
    return 0;
}
