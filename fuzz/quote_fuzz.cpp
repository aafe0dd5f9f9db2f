// Fuzz target for format A quoting. A bare text must be safe to split on; a quoted text must be
// one printable ASCII token that unescapes to exactly the original bytes, so that no value can
// forge a second record or hide in the terminal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/classic_json.h"
#include "core/log/quote.h"
#include "fuzz_check.h"

using namespace ruvo;
using ruvo::fuzz::check;

namespace {

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The reader's side of quote(): the bytes a quoted token stands for, or nothing when the
// token is malformed.
std::optional<std::string> unquote(std::string_view q) {
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
    q = q.substr(1, q.size() - 2);
    std::string out;
    for (size_t i = 0; i < q.size(); ++i) {
        if (q[i] == '"') return std::nullopt;
        if (q[i] != '\\') {
            out += q[i];
            continue;
        }
        if (++i >= q.size()) return std::nullopt;
        const char e = q[i];
        const std::string_view named = "\"\\abfnrtv";
        const std::string_view value = "\"\\\a\b\f\n\r\t\v";
        if (const size_t n = named.find(e); n != std::string_view::npos) {
            out += value[n];
            continue;
        }
        const size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
        if (digits == 0 || i + digits >= q.size()) return std::nullopt;
        const std::string hex(q.substr(i + 1, digits));
        if (hex.size() != digits || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        const auto cp = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
        if (e == 'x') {
            out += static_cast<char>(cp);
        } else {
            appendUtf8(out, cp);
        }
        i += digits;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string out = log::quoteIfNeeded(text);
    if (!log::needsQuoting(text)) {
        check(out == text, "a text that needs no quotes stays as it is");
        check(!text.empty(), "the empty text is quoted");
        check(text.find_first_of(" =\"") == std::string_view::npos, "bare texts hold no space, = or quote");
        check(json::sanitizeUtf8(text) == text, "bare texts are valid UTF-8");
        for (const unsigned char c : text) check(c >= 0x20 && c != 0x7f, "bare texts hold no control character");
        return 0;
    }
    for (const unsigned char c : out) check(c >= 0x20 && c != 0x7f, "quoted texts hold no control character");
    check(json::sanitizeUtf8(out) == out, "quoted texts are valid UTF-8");
    auto back = unquote(out);
    check(back.has_value(), "the quoted text is one well-formed token");
    check(*back == text, "unquoting gives back the original bytes");
    return 0;
}
