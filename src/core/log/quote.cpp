#include "core/log/quote.h"

#include <glib.h>

#include <cstdint>
#include <string>

namespace ruvo::log {

namespace {

struct Rune {
    uint32_t code;  // meaningless when !valid
    size_t size;    // bytes consumed; 1 for an invalid byte
    bool valid;
};

// Strict UTF-8 decoding: overlong forms, surrogates and values past U+10FFFF are invalid, and an
// invalid sequence is consumed one byte at a time so each of its bytes gets its own \xXX.
Rune decode(std::string_view s, size_t i) {
    auto byte = [&](size_t k) -> uint8_t { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) return {b0, 1, true};
    const size_t left = s.size() - i;
    auto cont = [&](size_t k, uint8_t lo = 0x80, uint8_t hi = 0xBF) {
        return k < left && byte(i + k) >= lo && byte(i + k) <= hi;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (cont(1)) return {(b0 & 0x1Fu) << 6 | (byte(i + 1) & 0x3Fu), 2, true};
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        const uint8_t lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const uint8_t hi = b0 == 0xED ? 0x9F : 0xBF;
        if (cont(1, lo, hi) && cont(2)) {
            return {(b0 & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu), 3, true};
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        const uint8_t lo = b0 == 0xF0 ? 0x90 : 0x80;
        const uint8_t hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (cont(1, lo, hi) && cont(2) && cont(3)) {
            return {
                (b0 & 0x07u) << 18 | (byte(i + 1) & 0x3Fu) << 12 | (byte(i + 2) & 0x3Fu) << 6 | (byte(i + 3) & 0x3Fu),
                4, true};
        }
    }
    return {0, 1, false};
}

// Printable means a letter, mark, number, punctuation or symbol, or the ASCII space: the
// categories a terminal draws as a visible glyph. Separators other than U+0020, controls,
// format characters, private-use and unassigned code points are not printable.
bool printable(uint32_t r) {
    if (r == ' ') return true;
    if (r < 0x20 || r == 0x7F) return false;
    switch (g_unichar_type(static_cast<gunichar>(r))) {
        case G_UNICODE_CONTROL:
        case G_UNICODE_FORMAT:
        case G_UNICODE_UNASSIGNED:
        case G_UNICODE_PRIVATE_USE:
        case G_UNICODE_SURROGATE:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR:
        case G_UNICODE_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

void appendHex(std::string& out, uint32_t v, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

}  // namespace

bool needsQuoting(std::string_view text) {
    if (text.empty()) return true;
    for (size_t i = 0; i < text.size();) {
        const Rune r = decode(text, i);
        if (!r.valid) return true;
        if (r.code < 0x80) {
            const char c = static_cast<char>(r.code);
            if (c == ' ' || c == '=' || c == '"' || !printable(r.code)) return true;
        } else if (!printable(r.code)) {
            // Non-ASCII white space is never printable in the sense above, so this also
            // catches U+00A0, U+2028 and their kind.
            return true;
        }
        i += r.size;
    }
    return false;
}

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const Rune r = decode(text, i);
        if (!r.valid) {
            out += "\\x";
            appendHex(out, static_cast<uint8_t>(text[i]), 2);
            i += 1;
            continue;
        }
        switch (r.code) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\a':
                out += "\\a";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\v':
                out += "\\v";
                break;
            default:
                if (printable(r.code)) {
                    out.append(text.substr(i, r.size));
                } else if (r.code < 0x20 || r.code == 0x7F) {
                    out += "\\x";
                    appendHex(out, r.code, 2);
                } else if (r.code < 0x10000) {
                    out += "\\u";
                    appendHex(out, r.code, 4);
                } else {
                    out += "\\U";
                    appendHex(out, r.code, 8);
                }
        }
        i += r.size;
    }
    out += '"';
    return out;
}

std::string quoteIfNeeded(std::string_view text) {
    return needsQuoting(text) ? quote(text) : std::string(text);
}

std::string pageText(std::string_view text, size_t limit) {
    if (text.size() <= limit) return quote(text);
    // Back up to the start of a character (at most three bytes: no UTF-8 sequence is longer), so
    // that a character cut in two does not read as invalid bytes.
    size_t cut = limit;
    while (cut > 0 && limit - cut < 3 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) --cut;
    std::string out = quote(text.substr(0, cut));
    out += "...(cut, ";
    out += std::to_string(text.size());
    out += " bytes)";
    return out;
}

}  // namespace ruvo::log
