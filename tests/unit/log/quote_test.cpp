/*
 * Runs tables of input and expected output through the functions that prepare text for the log.
 * quoteIfNeeded leaves a value alone unless something in it calls for quotes, and needsQuoting
 * must agree with that choice, while pageText quotes whatever it gets and cuts it at a byte limit.
 * The fixtures hold no state: each row arrives through GetParam and runs as a test named after it.
 */
#include "core/log/quote.h"

#include <gtest/gtest.h>

namespace ruvo::log {
namespace {

struct Case {
    const char* name;
    std::string in;
    std::string out;
};

class QuoteTest : public ::testing::TestWithParam<Case> {};

TEST_P(QuoteTest, WritesValueAsFormatAExpects) {
    const Case& c = GetParam();
    EXPECT_EQ(quoteIfNeeded(c.in), c.out);
    // Quoting adds at least the two outer quotes, so an output that differs from its input means
    // exactly that the value was quoted.
    EXPECT_EQ(needsQuoting(c.in), c.out != c.in);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteTest,
    ::testing::Values(
        Case{"plain", "abc", "abc"}, Case{"url", "https://ruvo.local/", "https://ruvo.local/"},
        Case{"empty", "", R"("")"}, Case{"space", "a b", R"("a b")"}, Case{"equals", "q=1", R"("q=1")"},
        Case{"double_quote", R"(a"b)", R"("a\"b")"}, Case{"lone_backslash", R"(C:\dir)", R"(C:\dir)"},
        Case{"backslash_with_space", R"(a\ b)", R"("a\\ b")"},
        Case{"path_space_backslash_quote", R"(/home/a b/x\"y)", R"("/home/a b/x\\\"y")"},
        Case{"newline", "a\nb", R"("a\nb")"}, Case{"tab", "\t", R"("\t")"}, Case{"carriage_return", "x\r", R"("x\r")"},
        Case{"bell_backspace_ff_vt", "\a\b\f\v", R"("\a\b\f\v")"}, Case{"nul", std::string("\0", 1), R"("\x00")"},
        Case{"other_control", "\x01", R"("\x01")"}, Case{"escape_sequence", "\x1b[0m", R"("\x1b[0m")"},
        Case{"delete", "\x7f", R"("\x7f")"}, Case{"printable_latin", "caf\xc3\xa9", "caf\xc3\xa9"},
        Case{"printable_cjk", "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
        Case{"printable_emoji", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        Case{"no_break_space",
             "a\xc2\xa0"
             "b",
             R"("a\u00a0b")"},
        Case{"ideographic_space", "\xe3\x80\x80", R"("\u3000")"}, Case{"line_separator", "\xe2\x80\xa8", R"("\u2028")"},
        Case{"zero_width_space", "\xe2\x80\x8b", R"("\u200b")"}, Case{"c1_control_nel", "\xc2\x85", R"("\u0085")"},
        Case{"private_use", "\xee\x80\x80", R"("\ue000")"},
        Case{"astral_format_char", "\xf3\xa0\x80\x81", R"("\U000e0001")"}, Case{"invalid_byte", "\xff", R"("\xff")"},
        Case{"truncated_two_byte", "a\xc3", R"("a\xc3")"}, Case{"truncated_three_byte", "\xe2\x82", R"("\xe2\x82")"},
        Case{"overlong_slash", "\xc0\xaf", R"("\xc0\xaf")"}, Case{"surrogate", "\xed\xa0\x80", R"("\xed\xa0\x80")"},
        Case{"beyond_unicode", "\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
        Case{"invalid_then_valid", "\xff\xc3\xa9", "\"\\xff\xc3\xa9\""}, Case{"list_two", "[a b]", R"("[a b]")"},
        Case{"list_one", "[/usr/bin/ruvo]", "[/usr/bin/ruvo]"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a page posts reaches the log only quoted and cut: the forged line, the escape sequences
// (clear the screen, set the title, OSC 52 clipboard) and the length all stay the page's.
struct PageCase {
    const char* name;
    std::string in;
    // Counted in input bytes, before quotes and escapes are added: abcd with a limit of 4 is not
    // cut.
    size_t limit;
    std::string out;
};

class PageTextTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageTextTest, QuotedAndCut) {
    const PageCase& c = GetParam();
    EXPECT_EQ(pageText(c.in, c.limit), c.out);
}

// The marker gives the length of the whole input, not of the part removed. A cut never splits a
// valid character: in the five bytes of ab\xc3\xa9z, limit 3 falls inside the two-byte character
// and keeps ab, while limit 4 keeps it too. Six stray 80 bytes with limit 4 keep one, the cut
// having moved back three places.
INSTANTIATE_TEST_SUITE_P(
    Table, PageTextTest,
    ::testing::Values(PageCase{"plain_is_still_quoted", "quarn:x", 256, R"("quarn:x")"},
                      PageCase{"empty", "", 256, R"("")"},
                      PageCase{"forged_line_and_escapes", "quarn:x\n12:00PM ERR FORGED\x1b]0;TITLE\x07\x1b[2J", 256,
                               R"("quarn:x\n12:00PM ERR FORGED\x1b]0;TITLE\a\x1b[2J")"},
                      PageCase{"osc52_clipboard", "\x1b]52;c;aGk=\x07", 256, R"("\x1b]52;c;aGk=\a")"},
                      PageCase{"attribute_forgery", "a\" window=2", 256, R"("a\" window=2")"},
                      PageCase{"at_the_limit", "abcd", 4, R"("abcd")"},
                      PageCase{"past_the_limit", "abcdef", 4, R"("abcd"...(cut, 6 bytes))"},
                      PageCase{"cut_before_a_split_character", "ab\xc3\xa9z", 3, R"("ab"...(cut, 5 bytes))"},
                      PageCase{"cut_after_a_whole_character", "ab\xc3\xa9z", 4, "\"ab\xc3\xa9\"...(cut, 5 bytes)"},
                      PageCase{"invalid_bytes_cut_at_the_limit", "\x80\x80\x80\x80\x80\x80", 4,
                               R"("\x80"...(cut, 6 bytes))"},
                      PageCase{"long", std::string(1 << 20, 'x'), kPageTextLimit,
                               "\"" + std::string(kPageTextLimit, 'x') + "\"...(cut, 1048576 bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ruvo::log
