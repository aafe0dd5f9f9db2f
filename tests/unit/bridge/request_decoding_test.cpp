/*
 * Pins how a runtime call is read from its two wire forms, a JSON body and a set of query values,
 * and how numbers in text are parsed. The JSON form reports malformed input as an error, while the
 * query form turns bad values into missing ones and never fails as a whole. In both, an absent
 * object or method is an empty optional, left for the caller to refuse. The validator is tested on
 * its own, since the raw argument text it accepts is later read again by the JSON reader.
 */
#include "core/bridge/request_decoding.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/json/classic_json.h"
#include "core/json/json_scan.h"

namespace ruvo::bridge {
namespace {

// Stands for an empty optional in the tables, where -1 and 0 are real values. No row may use it as
// an expected number.
constexpr int64_t kNone = std::numeric_limits<int64_t>::min() + 7;  // "missing" marker in tables

// Turns a table value into what the decoder should return: the marker becomes an empty optional,
// anything else stays as it is.
std::optional<int64_t> opt(int64_t v) {
    return v == kNone ? std::nullopt : std::optional<int64_t>(v);
}

// Keys match without regard to case, and the last of several wins even across spellings: object 1
// followed by OBJECT 5 gives 5. A null body and a null field both count as missing rather than
// wrong.
TEST(DecodeJsonBody, AcceptedForms) {
    struct Case {
        std::string body;
        int64_t object;
        int64_t method;
        // The raw text of the value, spacing and escapes included. Empty means the key was absent,
        // which differs from the text null sent on purpose.
        std::string args;
    };
    const Case cases[] = {
        {R"({"object":6,"method":33,"args":{"width":800,"height":600}})", 6, 33, R"({"width":800,"height":600})"},
        {R"({"OBJECT":1,"Method":0})", 1, 0, ""},
        {"null", kNone, kNone, ""},
        {"{}", kNone, kNone, ""},
        {R"({"object":8})", 8, kNone, ""},
        {R"({"object":null,"method":2})", kNone, 2, ""},
        {R"({"object":1,"object":2,"method":3})", 2, 3, ""},  // the last key wins
        {R"({"object":1,"OBJECT":5,"method":3})", 5, 3, ""},
        {R"({"object":-4,"method":9223372036854775807})", -4, 9223372036854775807, ""},
        {R"({"object":0,"method":0,"args":null})", 0, 0, "null"},
        {R"({"object":0,"method":0,"args":"a\"}b"})", 0, 0, R"("a\"}b")"},  // quotes and braces in strings
        {R"({"object":0,"method":0,"args":[1,{"x":[2]}],"extra":{"args":9}})", 0, 0, R"([1,{"x":[2]}])"},
        {" \n{ \"object\" : 3 , \"method\" : 0 , \"args\" : { \"name\" : \"x\" } }\t", 3, 0, R"({ "name" : "x" })"},
        {R"({"\u006fbject":2,"method":1})", 2, 1, ""},                        // escaped key
        {R"({"object":0,"method":0,"args":"<&>"})", 0, 0, R"("<&>")"},        // raw text kept as sent
        {"{\"object\":0,\"method\":0,\"args\":\"\xff\"}", 0, 0, "\"\xff\""},  // invalid UTF-8 tolerated
    };
    for (const auto& c : cases) {
        auto r = decodeJsonBody(c.body);
        // Success doesn't mean the call is complete: an empty object decodes without error and
        // leaves both numbers missing.
        ASSERT_TRUE(r.ok()) << c.body << ": " << r.error().text();
        EXPECT_EQ(r->object, opt(c.object)) << c.body;
        EXPECT_EQ(r->method, opt(c.method)) << c.body;
        EXPECT_EQ(r->args, c.args) << c.body;
        // A body given up decodes the same, its storage turned into the arguments.
        auto given = decodeJsonBody(std::string(c.body));
        ASSERT_TRUE(given.ok()) << c.body;
        EXPECT_EQ(given->object, r->object) << c.body;
        EXPECT_EQ(given->method, r->method) << c.body;
        EXPECT_EQ(given->args, c.args) << c.body;
    }
}

// Numbers must be written as plain integers: 1e2 is refused although it equals 100, and the string
// "6" is not converted. An overflowing number has its own wording, apart from that for a wrong
// type.
TEST(DecodeJsonBody, RefusedForms) {
    struct Case {
        std::string body;
        std::string error;  // empty: any decoder text
    };
    const Case cases[] = {
        {"{", ""},
        {"   ", ""},
        {"not json", ""},
        {R"({"object":1,})", ""},
        {"[1,2]", "json: cannot unmarshal array into a request object"},
        {R"("text")", "json: cannot unmarshal string into a request object"},
        {"5", "json: cannot unmarshal number into a request object"},
        {"true", "json: cannot unmarshal bool into a request object"},
        {R"({"object":"6","method":0})", "json: cannot unmarshal string into field object of type int64"},
        {R"({"object":1.5,"method":0})", "json: cannot unmarshal number 1.5 into field object of type int64"},
        {R"({"object":1,"method":1e2})", "json: cannot unmarshal number 1e2 into field method of type int64"},
        {R"({"object":1,"method":[0]})", "json: cannot unmarshal array into field method of type int64"},
        {R"({"object":9223372036854775808,"method":0})",
         "json: number 9223372036854775808 overflows int64 in field object"},
    };
    for (const auto& c : cases) {
        auto r = decodeJsonBody(c.body);
        ASSERT_FALSE(r.ok()) << c.body;
        EXPECT_FALSE(r.error().text().empty());
        // Rows without a text are malformed JSON; for them it is enough that some message exists.
        if (!c.error.empty()) {
            EXPECT_EQ(r.error().text(), c.error) << c.body;
        }
        // A temporary copy picks the overload that takes over the storage, while the table row
        // stays intact for the messages. Both overloads must refuse with the same words.
        auto given = decodeJsonBody(std::string(c.body));
        ASSERT_FALSE(given.ok()) << c.body;
        EXPECT_EQ(given.error().text(), r.error().text()) << c.body;
    }
}

// Input that stops too early always reads "unexpected end of JSON input", while a wrong character
// is named together with the place where it stood. In 01 the zero is already a complete value, so
// the 1 is reported as trailing text.
TEST(ValidateJson, AgreesWithTheReader) {
    struct Case {
        std::string text;
        std::string error;  // empty: valid
    };
    // Some rows need care when edited. The NUL row passes an explicit length, because a plain
    // literal would end at the NUL. The number rows sit around the largest double, about 1.8e308:
    // 1e308 passes and 1e309 does not. An over-long number is cut in the message, so that what was
    // sent can't swell the error text.
    const Case cases[] = {
        {"0", ""},
        {"-0.5e+10", ""},
        {"1E5", ""},
        {"[]", ""},
        {" { } ", ""},
        {R"({"a":[1,{"b":null}],"c":"\u00e9\ud83d\ude00\n"})", ""},
        {"\xEF\xBB\xBF{}", ""},  // byte-order mark
        {"\"\xff\xfe\"", ""},    // invalid UTF-8 inside a string is replaced, not refused
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", ""},
        {"", "unexpected end of JSON input"},
        {"  ", "unexpected end of JSON input"},
        {"{\"a\":", "unexpected end of JSON input"},
        {"[1,", "unexpected end of JSON input"},
        {"\"abc", "unexpected end of JSON input"},
        {"x", "invalid character 'x' looking for beginning of value"},
        {"01", "invalid character '1' after top-level value"},
        {"1.", "unexpected end of JSON input"},
        {"1.x", "invalid character 'x' after decimal point in numeric literal"},
        {"1e+", "unexpected end of JSON input"},
        {"-", "unexpected end of JSON input"},
        {"+1", "invalid character '+' looking for beginning of value"},
        {".5", "invalid character '.' looking for beginning of value"},
        {"[1 2]", "invalid character '2' after array element"},
        {"[1,]", "invalid character ']' looking for beginning of value"},
        {R"({"a" 1})", "invalid character '1' after object key"},
        {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair"},
        {R"({"a":1,})", "invalid character '}' looking for beginning of object key string"},
        {"{1:2}", "invalid character '1' looking for beginning of object key string"},
        {"tru", "unexpected end of JSON input"},
        {"nul1", "invalid character '1' in literal null"},
        {"{} {}", "invalid character '{' after top-level value"},
        {"\"a\tb\"", "invalid character '\\x09' in string literal"},
        {R"("\x")", "invalid character 'x' in string escape code"},
        {R"("\u12g4")", "invalid character 'g' in \\u hexadecimal character escape"},
        {R"("\udc00")", "invalid low surrogate without a high surrogate in string escape"},
        {R"("\ud800")", "invalid high surrogate without a low surrogate in string escape"},
        {R"("\ud800\u0041")", "invalid high surrogate without a low surrogate in string escape"},
        {"1\xff", "invalid character '\\xff' after top-level value"},
        {std::string("[1]\0", 4), "invalid character '\\x00' after top-level value"},
        {"NaN", "invalid character 'N' looking for beginning of value"},
        {"1e308", ""},
        {"1e-400", ""},  // underflow reads as zero
        {"[1e309]", "number 1e309 out of range"},
        {"-10410e445", "number -10410e445 out of range"},
        {"1" + std::string(400, '0'), "number 1000000000000000000000000000000000000000... out of range"},
        {"123456789012345678901234567890", ""},  // large integers read as floating point
    };
    for (const auto& c : cases) {
        const Status st = json::validate(c.text);
        EXPECT_EQ(st.ok(), c.error.empty()) << c.text;
        if (!st.ok()) {
            EXPECT_EQ(st.error().text(), c.error) << c.text;
        }
        // The handlers read args with the JSON reader: both must agree on what is JSON. (The
        // reader alone takes a NUL byte for the end of its input; the body check is stricter.)
        if (c.text.find('\0') == std::string::npos) {
            // Agreement is needed in both directions: text the validator let through but the
            // reader refused would fail later, inside a handler.
            EXPECT_EQ(st.ok(), json::parse(c.text).ok()) << c.text;
        }
    }
}

// Builds that many arrays around one number: depth 2 gives [[1]]. The number itself adds no level.
std::string nestedArrays(size_t depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

TEST(ValidateJson, RefusesNestingDeeperThanTheLimit) {
    const std::string tooDeep = "JSON nested deeper than 512 levels";
    std::string objects;  // {"a":{"a":...1...}} 513 levels
    // Each pass opens one more object as the value of the last, and the 513 closing braces after
    // the loop match them.
    for (int i = 0; i < 513; ++i) objects += R"({"a":)";
    objects += "1" + std::string(513, '}');
    struct Case {
        std::string name;
        std::string text;
        std::string error;  // empty: valid
    };
    // The innermost empty array counts as a level: 511 brackets around [] make 512, which is still
    // allowed. In the unterminated row the depth error wins over the end-of-input error, because
    // the limit is passed at the 513th bracket, before the text runs out.
    const Case cases[] = {
        {"arrays at the limit", nestedArrays(512), ""},
        {"empty innermost container", std::string(511, '[') + "[]" + std::string(511, ']'), ""},
        {"arrays one past the limit", nestedArrays(513), tooDeep},
        {"objects one past the limit", objects, tooDeep},
        {"far past the limit", nestedArrays(100000), tooDeep},
        // Only open containers count: brackets inside strings do not.
        {"brackets in a string", "[\"" + std::string(1000, '[') + "\"]", ""},
        {"past the limit and unterminated", std::string(600, '['), tooDeep},
    };
    for (const auto& c : cases) {
        const Status st = json::validate(c.text);
        EXPECT_EQ(st.ok(), c.error.empty()) << c.name;
        if (!st.ok()) {
            EXPECT_EQ(st.error().text(), c.error) << c.name;
        }
    }
    // Nor do closed siblings: 600 of them at depth 3.
    std::string siblings = "[";
    // The text opens 1201 arrays in all, the outer one and two for each sibling, but no more than
    // three are open at once. A counter that failed to go down at a closing bracket would refuse
    // it.
    for (int i = 0; i < 600; ++i) siblings += (i != 0 ? ",[[]]" : "[[]]");
    EXPECT_TRUE(json::validate(siblings + "]").ok());
}

// Each value is judged alone, so a bad object number leaves the method and arguments usable.
// Numbers follow the strict decimal rules: 1.0 and a 2 with a trailing space count as missing.
// Arguments that aren't valid JSON become empty, while the text null is kept.
TEST(DecodeQueryForm, MissingAndInvalidValues) {
    using O = std::optional<std::string>;
    struct Case {
        // An empty optional is a parameter that was not sent, as opposed to one sent empty. For a
        // number both end up missing.
        O object, method, args;
        int64_t wantObject, wantMethod;
        std::string wantArgs;
    };
    const Case cases[] = {
        {"6", "33", R"({"width":1})", 6, 33, R"({"width":1})"},
        {"+6", "-1", std::nullopt, 6, -1, ""},
        {"x", "1", "{}", kNone, 1, "{}"},
        {"1", "", "{}", 1, kNone, "{}"},
        {std::nullopt, std::nullopt, std::nullopt, kNone, kNone, ""},
        {"1", "2", "{not json", 1, 2, ""},
        {"1.0", "2 ", "null", kNone, kNone, "null"},
    };
    for (const auto& c : cases) {
        // There is no error to check here: the result is a plain value whose fields may be empty.
        const DecodedCall d = decodeQueryForm(c.object, c.method, c.args);
        EXPECT_EQ(d.object, opt(c.wantObject)) << c.object.value_or("-");
        EXPECT_EQ(d.method, opt(c.wantMethod)) << c.method.value_or("-");
        EXPECT_EQ(d.args, c.wantArgs);
    }
}

// The whole text must be an optional sign followed by decimal digits. Leading zeros don't switch
// to octal, so 007 is 7, and no prefix, space or trailing character is taken. Well-formed digits
// that don't fit are reported as out of range instead of as bad syntax.
TEST(ParseDecimal, Table) {
    struct Case {
        std::string text;
        bool ok;
        int64_t value;
        std::string error;
    };
    // Both ends of the int64 range are included: the magnitude of the minimum is one more than the
    // maximum, so a parser that builds the positive number first and then negates it would refuse
    // a valid value.
    const Case cases[] = {
        {"0", true, 0, ""},
        {"1024", true, 1024, ""},
        {"+7", true, 7, ""},
        {"-7", true, -7, ""},
        {"007", true, 7, ""},
        {"9223372036854775807", true, std::numeric_limits<int64_t>::max(), ""},
        {"-9223372036854775808", true, std::numeric_limits<int64_t>::min(), ""},
        {"9223372036854775808", false, 0, R"(parsing "9223372036854775808": value out of range)"},
        {"99999999999999999999999", false, 0, R"(parsing "99999999999999999999999": value out of range)"},
        {"", false, 0, R"(parsing "": invalid syntax)"},
        {"-", false, 0, R"(parsing "-": invalid syntax)"},
        {"1x", false, 0, R"(parsing "1x": invalid syntax)"},
        {" 1", false, 0, R"(parsing " 1": invalid syntax)"},
        {"0x10", false, 0, R"(parsing "0x10": invalid syntax)"},
    };
    for (const auto& c : cases) {
        auto r = parseDecimal(c.text);
        // Has to stop on a mismatch, because the branches below read the value or the error
        // according to what the row expects.
        ASSERT_EQ(r.ok(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*r, c.value) << c.text;
        } else {
            EXPECT_EQ(r.error().text(), c.error);
        }
    }
}

// The text is read as a 64-bit decimal and then cut to 32 bits. 4294967297 is 2^32 + 1, so 1
// remains, and -1 has all bits set, so 4294967295 remains. Different texts can therefore name the
// same window.
TEST(ParseWindowId, KeepsTheLowThirtyTwoBits) {
    EXPECT_EQ(*parseWindowId("1"), 1u);
    EXPECT_EQ(*parseWindowId("4294967297"), 1u);
    EXPECT_EQ(*parseWindowId("-1"), 4294967295u);
    EXPECT_FALSE(parseWindowId("one").ok());
}

}  // namespace
}  // namespace ruvo::bridge
