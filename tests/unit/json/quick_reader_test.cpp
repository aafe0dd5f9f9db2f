#include "core/json/quick_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json/json_scan.h"

namespace ruvo::json {
namespace {

// What the general reader builds for a text without repeated keys: nlohmann's own parse of the
// text after invalid UTF-8 has been replaced.
OrderedJson general(std::string_view text) {
    return OrderedJson::parse(sanitizeUtf8(text));
}

// Same value and same types all the way down (1 and 1.0 compare equal as values, not as types).
void expectSame(const OrderedJson& a, const OrderedJson& b, const std::string& text) {
    ASSERT_EQ(a.type(), b.type()) << text;
    EXPECT_EQ(a, b) << text;
    if (a.is_structured()) {
        ASSERT_EQ(a.size(), b.size()) << text;
        auto ia = a.begin();
        auto ib = b.begin();
        for (; ia != a.end(); ++ia, ++ib) {
            if (a.is_object()) {
                EXPECT_EQ(ia.key(), ib.key()) << text;
            }
            expectSame(*ia, *ib, text);
        }
    }
}

TEST(QuickReader, BuildsWhatTheGeneralReaderBuilds) {
    const std::string texts[] = {
        "null",
        " true ",
        "\xEF\xBB\xBF{\"a\":false}",
        "0",
        "-0",
        "18446744073709551615",  // the largest unsigned integer
        "18446744073709551616",  // one more: a double
        "-9223372036854775808",  // the smallest signed integer
        "-9223372036854775809",  // one less: a double
        "[1.5, -2e3, 3E+2, 0.000001, 1e-400]",
        "{\"call-id\":\"x\",\"args\":[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\",{},[]],\"n\":{\"m\":[[]]}}",
        "\"\\u0041\\u00e9\\u20AC\\ud83d\\ude00\\u0000\"",  // escapes, a surrogate pair, NUL
        "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",   // valid UTF-8 kept
        "\"a\xFF"
        "b\xC0\xAF"
        "c\xED\xA0\x80"
        "d\xE2\x82\"",      // invalid bytes, one U+FFFD each
        "{\"\xFEkey\":1}",  // in keys too
        " [ 1 , \"two\" , [ null ] , { \"k\" : true } ] \n",
    };
    for (const auto& text : texts) {
        const auto quick = readQuick(text);
        ASSERT_TRUE(quick.has_value()) << text;
        expectSame(*quick, general(text), text);
    }
}

TEST(QuickReader, RepeatedKeyTakesItsLastPlace) {
    const auto quick = readQuick(R"({"object":1,"Object":2,"object":3})");
    ASSERT_TRUE(quick.has_value());
    EXPECT_EQ(quick->dump(), R"({"Object":2,"object":3})");
}

// Everything it does not accept is left to the general reader, which words the error (or, for
// deep nesting, reads it): never a value of its own.
TEST(QuickReader, LeavesWhatItDoesNotAcceptToTheGeneralReader) {
    const std::string deepest = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
    ASSERT_TRUE(readQuick(deepest).has_value());
    const std::string texts[] = {
        "",
        "   ",
        "[1,]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{1:2}",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "+1",
        "1e999",  // overflows a double
        "truex",
        "nul",
        "[1] [2]",
        "\"open",
        "\"tab\there\"",  // a control character inside a string
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\udc00\"",  // a lone low surrogate
        "\"\\ud800\"",  // a high one without its pair
        "\"\\ud800\\u0041\"",
        "\xFF",  // invalid UTF-8 outside a string
        std::string("[1]\0", 4),
        std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']'),
    };
    for (const auto& text : texts) EXPECT_FALSE(readQuick(text).has_value()) << text;
}

TEST(QuickReader, LargeTextValueComesThroughWhole) {
    std::string value;
    for (int i = 0; i < (3 << 20) / 16; ++i) value += "0123456789abcdef";
    const auto quick = readQuick("[\"" + value + "\"]");
    ASSERT_TRUE(quick.has_value());
    ASSERT_TRUE(quick->at(0).is_string());
    EXPECT_EQ(quick->at(0).get_ref<const std::string&>(), value);
}

}  // namespace
}  // namespace ruvo::json
