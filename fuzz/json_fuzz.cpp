// Fuzz target for the JSON reader and writer: whatever the reader accepts, the writer writes as
// text the reader reads back to the same value, and writing that again gives the same text.
// The written text never holds a raw "<", ">" or "&", and is valid UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/classic_json.h"
#include "fuzz_check.h"

using namespace ruvo;
using ruvo::fuzz::check;

namespace {

bool validUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = json::decodeUtf8At(text, i);
        if (c.codePoint == 0xFFFD && c.length == 1) return false;
        i += c.length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string clean = json::sanitizeUtf8(text);
    check(validUtf8(clean), "sanitizeUtf8 leaves valid UTF-8");
    check(json::sanitizeUtf8(clean) == clean, "sanitizeUtf8 is idempotent");

    auto parsed = json::parse(text);
    if (!parsed.ok()) {
        check(!parsed.error().text().empty(), "parse errors carry a text");
        return 0;
    }
    const std::string written = json::dump(*parsed);
    check(written.find_first_of("<>&") == std::string::npos, "no raw < > & in written JSON");
    check(validUtf8(written), "written JSON is valid UTF-8");
    auto again = json::parse(written);
    check(again.ok(), "written JSON reads back");
    check(*again == *parsed, "the value survives a round trip");
    check(json::dump(*again) == written, "writing is stable");
    if (parsed->is_object()) {
        for (const auto& [key, value] : parsed->items()) {
            const auto* found = json::findKey(*parsed, key);
            check(found != nullptr, "every key is found");
        }
    }
    return 0;
}
