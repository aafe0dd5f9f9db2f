#include "core/json/classic_json.h"

#include <cstdint>

namespace ruvo::json {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid (a valid
// U+FFFD takes three bytes, so a one-byte U+FFFD is always the mark of an invalid byte).
size_t validSequenceLength(std::string_view s, size_t i) {
    const Utf8Char c = decodeUtf8At(s, i);
    return c.codePoint == 0xFFFD && c.length == 1 ? 0 : c.length;
}

}  // namespace

Utf8Char decodeUtf8At(std::string_view s, size_t i) {
    constexpr Utf8Char kInvalid{0xFFFD, 1};
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    size_t len = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else return kInvalid;
    if (i + len > s.size()) return kInvalid;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return kInvalid;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
    return {cp, len};
}

std::string sanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = validSequenceLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string classicEscape(std::string_view s) {
    // Outside strings serialised JSON holds only punctuation, numbers and literals, so these
    // characters can only stand inside strings and may be replaced blindly.
    std::string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '<') out += "\\u003c";
        else if (c == '>') out += "\\u003e";
        else if (c == '&') out += "\\u0026";
        else if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
            out += (s[i + 2] == '\xA8') ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

Result<OrderedJson> parse(std::string_view text) {
    try {
        return OrderedJson::parse(sanitizeUtf8(text));
    } catch (const nlohmann::json::exception& e) {
        return Error(e.what());
    }
}

std::string dump(const Json& value) {
    return classicEscape(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string dump(const OrderedJson& value) {
    return classicEscape(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

const OrderedJson* findKey(const OrderedJson& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const OrderedJson* found = nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& k = it.key();
        if (k.size() != key.size()) continue;
        bool same = true;
        for (size_t i = 0; i < k.size() && same; ++i) {
            auto a = static_cast<unsigned char>(k[i]);
            auto b = static_cast<unsigned char>(key[i]);
            if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
            if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
            same = (a == b);
        }
        if (same) found = &it.value();
    }
    return found;
}

}  // namespace ruvo::json
