// Finding where the plain part of a JSON string ends, many bytes at a time.
//
// Inside a string most bytes need no look of their own: only a quote, a backslash, a control
// character and (for a reader that checks UTF-8) a byte of 0x80 or above do. A 3 MiB text value
// is almost all plain bytes, and a loop with a test per byte is what a large request spent most
// of its time in. With SSE2 (every x86-64 processor) 32 bytes are tested per step; elsewhere one
// 64-bit word is tested for all four kinds at once with the usual "has a zero byte" arithmetic,
// whose lowest flagged byte is always a real hit (a borrow can only flag bytes above a real
// hit), so the first hit's position is exact either way.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ruvo::json {

// The position of the first byte at or after `pos` that is a quote, a backslash or below 0x20,
// or with `stopAtNonAscii` also 0x80 or above; s.size() when there is none.
inline size_t plainRunEnd(std::string_view s, size_t pos, bool stopAtNonAscii) {
    const char* data = s.data();
    const size_t size = s.size();
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i controlMax = _mm_set1_epi8(0x1F);
    // The bytes of `block` that end the run, one bit each.
    auto hits = [&](__m128i block) {
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                         // Unsigned "at most 0x1F": the larger of the byte and 0x1F is 0x1F.
                         _mm_cmpeq_epi8(_mm_max_epu8(block, controlMax), controlMax));
        // The top bit of each byte is what marks a non-ASCII byte.
        const int nonAscii = stopAtNonAscii ? _mm_movemask_epi8(block) : 0;
        return static_cast<unsigned>(_mm_movemask_epi8(special) | nonAscii);
    };
    while (pos + 32 <= size) {
        const auto* at = reinterpret_cast<const __m128i*>(data + pos);
        const unsigned low = hits(_mm_loadu_si128(at));
        const unsigned high = hits(_mm_loadu_si128(at + 1));
        if ((low | high) != 0) {
            const unsigned both = low | (high << 16);
            return pos + static_cast<size_t>(std::countr_zero(both));
        }
        pos += 32;
    }
#endif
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
