// Finding where the plain part of a JSON string ends, eight bytes at a time.
//
// Inside a string most bytes need no look of their own: only a quote, a backslash, a control
// character and (for a reader that checks UTF-8) a byte of 0x80 or above do. A 3 MiB text value
// is almost all plain bytes, and a loop with a test per byte is what a large request spent most
// of its time in. Here one 64-bit word is tested for all four kinds at once, with the usual
// "has a zero byte" arithmetic; the lowest flagged byte is always a real hit (a borrow can only
// flag bytes above a real hit), so the first hit's position is exact.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ruvo::json {

// The position of the first byte at or after `pos` that is a quote, a backslash or below 0x20,
// or with `stopAtNonAscii` also 0x80 or above; s.size() when there is none.
inline size_t plainRunEnd(std::string_view s, size_t pos, bool stopAtNonAscii) {
    const char* data = s.data();
    const size_t size = s.size();
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kOnes = 0x0101010101010101ULL;
        constexpr uint64_t kHighs = 0x8080808080808080ULL;
        const uint64_t highMask = stopAtNonAscii ? kHighs : 0;
        while (pos + 8 <= size) {
            uint64_t word = 0;
            std::memcpy(&word, data + pos, 8);
            const uint64_t quote = word ^ (kOnes * '"');
            const uint64_t backslash = word ^ (kOnes * '\\');
            // A byte is flagged when it is zero (quote, backslash) or below 0x20 (control).
            const uint64_t hits = (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                   ((word - kOnes * 0x20) & ~word) | (word & highMask)) &
                                  kHighs;
            if (hits != 0) return pos + static_cast<size_t>(std::countr_zero(hits)) / 8;
            pos += 8;
        }
    }
    for (; pos < size; ++pos) {
        const auto b = static_cast<unsigned char>(data[pos]);
        if (b == '"' || b == '\\' || b < 0x20 || (stopAtNonAscii && b >= 0x80)) return pos;
    }
    return size;
}

}  // namespace ruvo::json
