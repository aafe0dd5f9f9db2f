/*
 * Checks the JSON form of a hand-off message, comparing encode's output byte for byte and feeding
 * decode both accepted and rejected texts. Writing has one fixed form, with set key order, sorted
 * additional data and escaped markup, while reading is lenient about key case, unknown keys and
 * nulls for whole fields. The round-trip test joins the two by decoding what encode wrote.
 */
#include "core/instance/handoff_message.h"

#include <gtest/gtest.h>

using ruvo::instance::decode;
using ruvo::instance::encode;
using ruvo::instance::HandoffMessage;

TEST(HandoffMessageEncode, WritesKeysInOrderCompactWithClassicEscapes) {
    HandoffMessage m{{"/usr/bin/ruvo", "a<b>&c", "\xE2\x80\xA8"}, "/home/u/dir", {}};
    EXPECT_EQ(encode(m), R"({"args":["/usr/bin/ruvo","a\u003cb\u003e\u0026c","\u2028"],"workingDir":"/home/u/dir"})");
}

// An empty workingDir is still written, whereas empty additionalData leaves its key out, as the
// test above shows. "zeta" is given first but comes out after "alpha".
TEST(HandoffMessageEncode, WritesAdditionalDataOnlyWhenPresentSortedByKey) {
    HandoffMessage m{{"p"}, "", {{"zeta", "1"}, {"alpha", "x&y"}}};
    EXPECT_EQ(encode(m), R"({"args":["p"],"workingDir":"","additionalData":{"alpha":"x\u0026y","zeta":"1"}})");
}

// Each bad byte becomes one U+FFFD, bytes EF BF BD: FF is never valid in UTF-8, and C3 lacks its
// continuation byte.
TEST(HandoffMessageEncode, ReplacesInvalidUtf8) {
    // The literal is split because "\xFFb" would read the b as another hex digit.
    HandoffMessage m{{"a\xFF"
                      "b"},
                     "\xC3",
                     {}};
    EXPECT_EQ(encode(m),
              "{\"args\":[\"a\xEF\xBF\xBD"
              "b\"],\"workingDir\":\"\xEF\xBF\xBD\"}");
}

TEST(HandoffMessageRoundTrip, ArgumentsWithMarkupCharactersComeBackUnchanged) {
    HandoffMessage m{{"/opt/ruvo", "--capture", "<script>&amp;", "quote\"back\\slash", ""}, "/tmp/a b", {{"k", "<v>"}}};
    auto back = decode(encode(m));
    ASSERT_TRUE(back.ok()) << back.error().text();
    EXPECT_EQ(back->args, m.args);
    EXPECT_EQ(back->workingDir, m.workingDir);
    EXPECT_EQ(back->additionalData, m.additionalData);
}

struct DecodeCase {
    // Also the suffix of the generated test name, so it must be unique in the list and free of
    // spaces.
    const char* name;
    const char* json;
    std::vector<std::string> args;
    std::string workingDir;
    std::map<std::string, std::string> data;
};

class HandoffMessageDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(HandoffMessageDecode, Reads) {
    const auto& c = GetParam();
    auto m = decode(c.json);
    ASSERT_TRUE(m.ok()) << m.error().text();
    EXPECT_EQ(m->args, c.args);
    EXPECT_EQ(m->workingDir, c.workingDir);
    EXPECT_EQ(m->additionalData, c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, HandoffMessageDecode,
    testing::Values(
        DecodeCase{"KeysInCapitals", R"({"ARGS":["p","--capture"],"WorkingDIR":"/w"})", {"p", "--capture"}, "/w", {}},
        DecodeCase{"LastDuplicateWins", R"({"args":["first"],"Args":["second"]})", {"second"}, "", {}},
        DecodeCase{"UnknownKeysIgnored", R"({"args":["p"],"extra":{"deep":[1,2]},"n":3})", {"p"}, "", {}},
        DecodeCase{"MissingKeysLeaveFieldsEmpty", R"({})", {}, "", {}},
        DecodeCase{"NullLeavesFieldEmpty", R"({"args":null,"workingDir":null,"additionalData":null})", {}, "", {}},
        DecodeCase{"EscapesDecoded", R"({"args":["\u003c\u0026\u003e"]})", {"<&>"}, "", {}},
        DecodeCase{
            "AdditionalData", R"({"args":[],"additionalData":{"a":"1","b":"2"}})", {}, "", {{"a", "1"}, {"b", "2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

class HandoffMessageDecodeRejects : public testing::TestWithParam<const char*> {};

TEST_P(HandoffMessageDecodeRejects, Fails) {
    EXPECT_FALSE(decode(GetParam()).ok()) << GetParam();
}

// Null is accepted for a field but not for the whole document or for an element of args.
INSTANTIATE_TEST_SUITE_P(Rejected, HandoffMessageDecodeRejects,
                         testing::Values("not json", "", "{\"args\":[\"p\"]", "[\"p\"]", "\"text\"", "42", "null",
                                         R"({"args":"p"})", R"({"args":[1]})", R"({"args":["p",null]})",
                                         R"({"workingDir":7})", R"({"additionalData":[]})",
                                         R"({"additionalData":{"k":1}})"));
