#include "core/json/classic_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ruvo::json {
namespace {

TEST(ClassicJson, WritingEscapesHtmlCharactersAndLineSeparators) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a<b>c&d", R"("a\u003cb\u003ec\u0026d")"},
        {"line\xE2\x80\xA8sep\xE2\x80\xA9para", R"("line\u2028sep\u2029para")"},
        {"quote\" back\\ nl\n", R"("quote\" back\\ nl\n")"},
        {"caf\xC3\xA9 \xE2\x9C\x93", "\"caf\xC3\xA9 \xE2\x9C\x93\""},
        {"bad\xFF\xC3", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate is not UTF-8
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // nor is an overlong form
    };
    for (const auto& c : cases) EXPECT_EQ(dump(OrderedJson(c.in)), c.out) << c.in;
}

TEST(ClassicJson, MapsComeOutSortedRecordsInOrder) {
    Json map = Json::object();
    map["width"] = 1;
    map["height"] = 2;
    EXPECT_EQ(dump(map), R"({"height":2,"width":1})");
    OrderedJson rec = OrderedJson::object();
    rec["message"] = "m";
    rec["kind"] = "TypeError";
    EXPECT_EQ(dump(rec), R"({"message":"m","kind":"TypeError"})");
}

TEST(ClassicJson, ReadingMatchesKeysWithoutCaseAndTheLastDuplicateWins) {
    auto parsed = parse(R"({"Object":1,"method":2,"OBJECT":3,"object":4,"method":5})");
    ASSERT_TRUE(parsed.ok());
    ASSERT_NE(findKey(*parsed, "object"), nullptr);
    EXPECT_EQ(*findKey(*parsed, "object"), 4);
    EXPECT_EQ(*findKey(*parsed, "METHOD"), 5);
    EXPECT_EQ(findKey(*parsed, "args"), nullptr);
    EXPECT_EQ(findKey(OrderedJson::array(), "object"), nullptr);

    // The last in document order wins, also when an exact repeat follows another spelling.
    struct Case {
        const char* text;
        int want;
    };
    const Case cases[] = {
        {R"({"object":1,"Object":2,"object":3})", 3},
        {R"({"Object":1,"object":2,"OBJECT":3,"Object":4})", 4},
        {R"({"object":1,"object":2})", 2},
        {R"({"a":{"object":1,"OBJECT":2,"object":3}})", 3},
    };
    for (const auto& c : cases) {
        auto doc = parse(c.text);
        ASSERT_TRUE(doc.ok()) << c.text;
        const OrderedJson& object = doc->contains("a") ? (*doc)["a"] : *doc;
        ASSERT_NE(findKey(object, "object"), nullptr) << c.text;
        EXPECT_EQ(*findKey(object, "object"), c.want) << c.text;
    }
    // Repeats are not kept twice.
    EXPECT_EQ(parse(R"({"k":1,"k":2})")->size(), 1u);
}

TEST(ClassicJson, InvalidUtf8InInputIsReplacedNotRefused) {
    auto parsed = parse(
        "{\"k\":\"a\xFF"
        "b\"}");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ((*parsed)["k"],
              "a\xEF\xBF\xBD"
              "b");
}

TEST(ClassicJson, MalformedInputIsAnError) {
    for (const char* text : {"", "{", "{\"a\":}", "nul", "[1,]"}) {
        EXPECT_FALSE(parse(text).ok()) << text;
    }
}

TEST(ClassicJson, ErrorsSayWhereButNeverRepeatTheInput) {
    // Bodies that carry a secret's value and break inside or right after it.
    const std::string cases[] = {
        R"({"args":["key","s3cret-value)",     // cut off inside the string
        "[\"s3cret-value\x01\"]",              // a raw control character in it
        R"(["s3cret-value\u12"])",             // a broken escape in it
        R"(["s3cret-value" "s3cret-value"])",  // a missing comma after it
        R"(["x", s3cret-value])",              // the value unquoted
    };
    for (const std::string& text : cases) {
        auto parsed = parse(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_THAT(parsed.error().text(), ::testing::HasSubstr("parse error at line 1, column ")) << text;
        EXPECT_THAT(parsed.error().text(), ::testing::Not(::testing::HasSubstr("3cret"))) << parsed.error().text();
    }
}

}  // namespace
}  // namespace ruvo::json
