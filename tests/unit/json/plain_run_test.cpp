#include "core/json/plain_run.h"

#include <gtest/gtest.h>

#include <string>

namespace ruvo::json {
namespace {

// The byte-at-a-time answer the word-at-a-time scan must agree with.
size_t reference(std::string_view s, size_t pos, bool stopAtNonAscii) {
    for (; pos < s.size(); ++pos) {
        const auto b = static_cast<unsigned char>(s[pos]);
        if (b == '"' || b == '\\' || b < 0x20 || (stopAtNonAscii && b >= 0x80)) return pos;
    }
    return s.size();
}

// Every byte value at every place of both halves of a 32-byte step, of the 8-byte words after
// it and across their ends, behind plain bytes that sit next to the special ones ('!' and '#'
// around the quote, '[' and ']' around the backslash, the space just above the controls, 0x7F
// just below the non-ASCII bytes), with a second, later hit that must not be the one found.
TEST(PlainRunEnd, FindsTheFirstSpecialByteAsByteByByteDoes) {
    const std::string filler = "!#[] \x7f az";
    for (int value = 0; value < 256; ++value) {
        for (size_t at = 0; at < 75; ++at) {
            for (size_t start : {size_t{0}, size_t{3}}) {
                std::string text;
                for (size_t i = 0; i < 80; ++i) text += filler[i % filler.size()];
                text[at] = static_cast<char>(value);
                text[77] = '"';
                for (bool stopAtNonAscii : {false, true}) {
                    ASSERT_EQ(plainRunEnd(text, start, stopAtNonAscii), reference(text, start, stopAtNonAscii))
                        << "byte " << value << " at " << at << " from " << start << " non-ASCII stop "
                        << stopAtNonAscii;
                }
            }
        }
    }
}

TEST(PlainRunEnd, RunsToTheEndWhenEverythingIsPlain) {
    const std::string plain(1000, 'x');
    for (size_t start : {size_t{0}, size_t{5}, size_t{999}, size_t{1000}}) {
        EXPECT_EQ(plainRunEnd(plain, start, true), plain.size()) << start;
    }
    const std::string utf8 = "caf\xC3\xA9 na\xC3\xAFve";
    EXPECT_EQ(plainRunEnd(utf8, 0, false), utf8.size());
    EXPECT_EQ(plainRunEnd(utf8, 0, true), 3U);
}

}  // namespace
}  // namespace ruvo::json
