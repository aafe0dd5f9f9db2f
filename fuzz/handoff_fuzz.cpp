// Fuzz target for the hand-off message decoder and the sealed-payload opener. A decoded message
// written back decodes to the same message; Base64 round-trips;
// a payload the opener accepts under the build's key is one that was sealed with it, so random
// bytes never open, and sealing the input opens to it again.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/instance/handoff_message.h"
#include "core/instance/handoff_seal.h"
#include "fuzz_check.h"

using namespace ruvo;
using ruvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto message = instance::decode(text); message.ok()) {
        const std::string written = instance::encode(*message);
        auto again = instance::decode(written);
        check(again.ok(), "an encoded message decodes");
        check(instance::encode(*again) == written, "encoding is stable");
    }

    if (auto bytes = instance::base64Decode(text); bytes.ok()) {
        auto back = instance::base64Decode(instance::base64Encode(*bytes));
        check(back.ok() && *back == *bytes, "decoded Base64 survives encoding again");
        check(instance::base64Encode(*bytes).size() == text.size(), "Base64 decodes only padded text");
    }
    auto own = instance::base64Decode(instance::base64Encode(text));
    check(own.ok() && *own == text, "Base64 round trip");

    instance::HandoffKey key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
    // Forging a tag by chance is out of reach; an accepted random payload means the tag is not checked.
    check(!instance::open(key, text).ok(), "a payload not sealed with the key never opens");
    auto sealed = instance::seal(key, text);
    check(sealed.ok(), "sealing succeeds");
    auto opened = instance::open(key, *sealed);
    check(opened.ok() && *opened == text, "a sealed payload opens to its text");
    return 0;
}
