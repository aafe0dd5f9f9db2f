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

// A text given up builds the same value as one that is only read, and its longest plain string
// is the text's own storage, not a copy of it.
TEST(QuickReader, TakesTheLongestPlainStringFromAnOwnedText) {
    const std::string longest(kTakenStringMin + 100, 'x');
    const std::string shorter(kTakenStringMin, 'y');
    const std::string escaped = std::string(kTakenStringMin, 'z') + "\\n";
    const std::string accented = std::string(kTakenStringMin, 'w') + "\xC3\xA9";
    struct Case {
        std::string text;
        bool takesStorage;  // the longest plain string is the text's storage
    };
    const Case cases[] = {
        {"\"" + longest + "\"", true},
        {"[\"k\",\"" + longest + "\"]", true},
        {R"({"call-id":"a","args":[")" + shorter + R"(",")" + longest + R"("],"n":1})", true},
        {R"({"a":")" + longest + R"(","b":")" + shorter + R"("})", true},
        // A repeated key drops the first value, which was the longest.
        {R"({"a":")" + longest + R"(","a":")" + shorter + R"("})", false},
        // Strings that need decoding are read as usual.
        {"[\"" + escaped + "\"]", false},
        {"[\"" + accented + "\"]", false},
        {"[\"short\"]", false},
    };
    for (const auto& c : cases) {
        const auto expected = readQuick(c.text);
        ASSERT_TRUE(expected.has_value()) << c.text.substr(0, 40);
        std::string text = c.text;
        const char* storage = text.data();
        const auto taken = readQuickOwned(text);
        ASSERT_TRUE(taken.has_value()) << c.text.substr(0, 40);
        expectSame(*taken, *expected, c.text.substr(0, 40));
        const OrderedJson* holder = nullptr;
        std::vector<const OrderedJson*> todo{&*taken};
        while (!todo.empty()) {
            const OrderedJson* node = todo.back();
            todo.pop_back();
            if (node->is_string() && node->get_ref<const std::string&>().data() == storage) holder = node;
            if (node->is_structured()) {
                for (const auto& child : *node) todo.push_back(&child);
            }
        }
        EXPECT_EQ(holder != nullptr, c.takesStorage) << c.text.substr(0, 40);
        if (holder != nullptr) {
            EXPECT_EQ(holder->get_ref<const std::string&>(), longest);
        }
    }
}

TEST(QuickReader, LeavesAnOwnedTextItCannotReadAsItWas) {
    std::string text = "[\"" + std::string(kTakenStringMin, 'x') + "\",]";
    const std::string before = text;
    EXPECT_FALSE(readQuickOwned(text).has_value());
    EXPECT_EQ(text, before);
    // The general reader then gives its error, as for any other text.
    std::string again = before;
    auto parsed = parseOwned(std::move(again));
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().text(), parse(before).error().text());
}

}  // namespace
}  // namespace ruvo::json
