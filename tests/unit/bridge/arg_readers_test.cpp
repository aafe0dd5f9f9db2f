/*
 * Checks the two ways call arguments are read from JSON. NamedArgs is lenient: unusable input
 * reads as no arguments, and each reader returns nothing when the value has the wrong type.
 * FixedShape is strict: it fills a record field by field and reports the first mismatch with its
 * path. The tests also fix how numbers are written as text, since the text reader relies on the
 * same form.
 */
#include "core/bridge/arg_readers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::bridge {
namespace {

TEST(NumberText, ShortestDigitsWithExponentOutsideTheUsualRange) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {800, "800"},
        {800.9, "800.9"},
        {-1.5, "-1.5"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {123456, "123456"},
        {999999, "999999"},
        {1e6, "1e+06"},
        {1234567, "1.234567e+06"},
        {1e21, "1e+21"},
        {-2.5e-7, "-2.5e-07"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

TEST(NamedArgs, ReadersAcceptTheirTypesAndRejectTheRest) {
    const auto args = NamedArgs::parse(
        R"({"w":800.9,"neg":-3.7,"s":"800","t":true,"f":false,"n":null,"o":{"b":1,"a":[2]},"big":1e300,"r":256,)"
        R"("m":-1,"c":300,"x":1e10,"i":42})");

    // text
    EXPECT_EQ(args.text("s"), "800");
    EXPECT_EQ(args.text("t"), "true");
    EXPECT_EQ(args.text("f"), "false");
    EXPECT_EQ(args.text("i"), "42");
    EXPECT_EQ(args.text("w"), "800.9");
    // An object comes back as compact JSON with its keys in the order sent: b stays before a.
    EXPECT_EQ(args.text("o"), R"({"b":1,"a":[2]})");
    // A null value and an absent name give the same answer, so a caller cannot tell them apart.
    EXPECT_EQ(args.text("n"), std::nullopt);
    EXPECT_EQ(args.text("absent"), std::nullopt);

    // integer: truncation toward zero, only from numbers
    EXPECT_EQ(args.integer("w"), 800);
    EXPECT_EQ(args.integer("neg"), -3);
    EXPECT_EQ(args.integer("i"), 42);
    // 1e300 does not fit into 64 bits, and a plain cast would be undefined behaviour; the reader
    // stops at the largest value instead.
    EXPECT_EQ(args.integer("big"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(args.integer("s"), std::nullopt);
    EXPECT_EQ(args.integer("t"), std::nullopt);
    EXPECT_EQ(args.integer("n"), std::nullopt);

    // colour channel: the low eight bits of the truncation
    EXPECT_EQ(args.colourChannel("r"), 0);
    EXPECT_EQ(args.colourChannel("m"), 255);
    EXPECT_EQ(args.colourChannel("c"), 44);
    EXPECT_EQ(args.colourChannel("w"), 800 & 0xff);
    // 1e10 is wider than 32 bits, so it must be cut to a 64-bit integer before masking. It is a
    // multiple of 1024, which makes the expected byte 0.
    EXPECT_EQ(args.colourChannel("x"), static_cast<uint8_t>(10000000000LL & 0xff));
    EXPECT_EQ(args.colourChannel("s"), std::nullopt);

    // boolean
    EXPECT_EQ(args.boolean("t"), true);
    EXPECT_EQ(args.boolean("f"), false);
    EXPECT_EQ(args.boolean("i"), std::nullopt);
    EXPECT_EQ(args.boolean("s"), std::nullopt);

    // number
    EXPECT_EQ(args.number("w"), 800.9);
    EXPECT_EQ(args.number("s"), std::nullopt);
    EXPECT_EQ(args.number("n"), std::nullopt);
}

TEST(NamedArgs, NamesMatchExactly) {
    // Both spellings are present with different values, so a lookup that ignored case could return
    // the wrong one or find WIDTH.
    const auto args = NamedArgs::parse(R"({"Width":1,"width":2})");
    EXPECT_EQ(args.integer("width"), 2);
    EXPECT_EQ(args.integer("WIDTH"), std::nullopt);
}

TEST(NamedArgs, UnusableArgsReadAsNoArguments) {
    for (const char* raw : {"", "not json", "[1,2]", "null", "42", "\"width\"", "{\"width\":"}) {
        const auto args = NamedArgs::parse(raw);
        EXPECT_EQ(args.integer("width"), std::nullopt) << raw;
        EXPECT_EQ(args.text("width"), std::nullopt) << raw;
    }
}

TEST(NamedArgs, MissingOrInvalidNamesTheArgumentInItsCategory) {
    EXPECT_EQ(missingOrInvalid(category::kWindow, "width").text(),
              "Invalid window call: missing or invalid argument 'width'");
}

struct Point2 {
    std::string id;
    int64_t x = 0;
    std::vector<std::string> tags;
};

// RUVO_TRY returns at the first field that fails, so the order id, x, tags decides which error is
// reported when several are wrong.
Result<Point2> decodePoint(const std::string& raw) {
    auto shape = FixedShape::parse(raw, "point");
    if (!shape.ok()) return shape.error();
    Point2 p;
    RUVO_TRY(shape->field("id", p.id));
    RUVO_TRY(shape->field("x", p.x));
    RUVO_TRY(shape->field("tags", p.tags));
    return p;
}

TEST(FixedShape, CaseInsensitiveKeysZeroValuesAndTypeErrors) {
    // Here ID fills id, unlike in NamedArgs, and the unknown key is ignored whatever its type.
    auto p = decodePoint(R"({"ID":"a","X":7,"tags":["t"],"other":[1]})");
    ASSERT_TRUE(p.ok()) << p.error().text();
    EXPECT_EQ(p->id, "a");
    EXPECT_EQ(p->x, 7);
    EXPECT_EQ(p->tags, std::vector<std::string>{"t"});

    // A null document counts as an empty object, and a null field as an absent one; neither is an
    // error.
    for (const char* raw : {"null", "{}", R"({"id":null,"x":null})"}) {
        auto zero = decodePoint(raw);
        ASSERT_TRUE(zero.ok()) << raw;
        EXPECT_EQ(zero->id, "") << raw;
        EXPECT_EQ(zero->x, 0) << raw;
    }

    // The path names the field and, inside a list, the index; a mismatch of the whole document has
    // no path. 1.5 is refused here, whereas NamedArgs would cut it to 1.
    const struct {
        const char* raw;
        const char* error;
    } failures[] = {
        {R"({"x":"7"})", "json: cannot decode string into 64-bit integer at .x"},
        {R"({"x":1.5})", "json: cannot decode number 1.5 into 64-bit integer at .x"},
        {R"({"tags":[1]})", "json: cannot decode number into text at .tags[0]"},
        {R"([1])", "json: cannot decode array into point"},
    };
    for (const auto& f : failures) {
        auto r = decodePoint(f.raw);
        ASSERT_FALSE(r.ok()) << f.raw;
        EXPECT_EQ(r.error().text(), f.error);
    }
    // Absent and malformed args fail with the parser's own error.
    EXPECT_FALSE(decodePoint("").ok());
    EXPECT_FALSE(decodePoint("{\"x\":").ok());
}

TEST(FixedShape, NestedRecordsKeepThePath) {
    auto outer = FixedShape::parse(R"({"details":"oops"})", "drop");
    ASSERT_TRUE(outer.ok());
    const auto* inner = json::findKey(outer->object(), "details");
    ASSERT_NE(inner, nullptr);
    // The value is already parsed, so the caller supplies the path itself. The name and the path
    // passed here both appear in the error.
    auto nested = FixedShape::of(*inner, "details", ".details");
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(nested.error().text(), "json: cannot decode string into details at .details");
}

}  // namespace
}  // namespace ruvo::bridge
