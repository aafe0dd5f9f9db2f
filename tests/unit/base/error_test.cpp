/*
 * Checks the error and result types that failures travel in. An Error can wrap another one, which
 * puts context in front of the text while the cause, its code and its typed details stay
 * reachable. Small helper functions run each propagation macro on success and on failure, and a
 * GError is converted to show that its domain and code survive.
 */
#include "core/base/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/base/glib_ptr.h"
#include "core/base/result.h"

using ruvo::Error;

TEST(Error, WrapKeepsCauseAndCodeReachable) {
    Error cause = ruvo::fsError("open", "/x/y", ENOENT);
    Error e = Error::wrap("secrets: read: ", cause);
    EXPECT_EQ(e.text(), "secrets: read: open /x/y: no such file or directory");
    ASSERT_NE(e.cause(), nullptr);
    EXPECT_EQ(e.cause()->text(), cause.text());
    // The wrapping error was given only a prefix, so the code has to be found through its cause.
    EXPECT_TRUE(e.hasCode(ENOENT));
    EXPECT_FALSE(e.hasCode(EACCES));
}

struct Marker : ruvo::ErrorDetail {
    int n = 0;
};

TEST(Error, FindSearchesTheCauseChain) {
    auto m = std::make_shared<Marker>();
    m->n = 7;
    Error inner = Error("inner").withDetail(m);
    // Two layers lie above the detail, so a search that stopped at the direct cause would miss it.
    Error outer = Error::wrap("a: ", Error::wrap("b: ", inner));
    ASSERT_NE(outer.find<Marker>(), nullptr);
    EXPECT_EQ(outer.find<Marker>()->n, 7);
    EXPECT_EQ(Error("plain").find<Marker>(), nullptr);
}

TEST(Result, CarriesValueOrError) {
    ruvo::Result<int> ok = 3;
    ruvo::Result<int> bad = Error("nope");
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(*ok, 3);
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text(), "nope");
}

namespace {

ruvo::Result<int> number(int n) {
    if (n < 0) return Error::fromErrno("negative", EDOM);
    return n;
}

ruvo::Status check(int n) {
    if (n == 0) return Error("zero");
    return {};
}

// Each propagation form, on success and on failure: the value comes through, the error comes
// out with the context in front and the cause (and its code) still reachable.
ruvo::Result<int> doubled(int n) {
    RUVO_ASSIGN_OR_RETURN(int value, number(n));
    return value * 2;
}
// Both reads succeed for 4 and give 4 + 4 = 8. For -1 the first read returns at once, so the text
// starts with "doubling: " and the second prefix does not appear.
ruvo::Result<int> doubledWithContext(int n) {
    RUVO_ASSIGN_OR_RETURN_WRAP(const int value, number(n), "doubling: ");
    RUVO_ASSIGN_OR_RETURN_WRAP(const int again, number(n), "again: ");  // a second use in one scope
    return value + again;
}
// The order of the two steps decides the error: 0 is stopped by check and keeps its bare text,
// while -2 passes check and fails in number, which adds the prefix. The value from number is
// dropped.
ruvo::Status checked(int n) {
    RUVO_TRY(check(n));
    RUVO_TRY_WRAP(number(n), "checking: ");
    return {};
}

}  // namespace

TEST(Result, PropagationMacrosPassValuesAndWrapErrors) {
    EXPECT_EQ(*doubled(4), 8);
    EXPECT_EQ(*doubledWithContext(4), 8);
    EXPECT_TRUE(checked(3).ok());

    ASSERT_FALSE(doubled(-1).ok());
    EXPECT_EQ(doubled(-1).error().text(), "negative");

    const auto wrapped = doubledWithContext(-1);
    ASSERT_FALSE(wrapped.ok());
    EXPECT_EQ(wrapped.error().text(), "doubling: negative");
    EXPECT_TRUE(wrapped.error().hasCode(EDOM));

    EXPECT_EQ(checked(0).error().text(), "zero");
    EXPECT_EQ(checked(-2).error().text(), "checking: negative");
    EXPECT_TRUE(checked(-2).error().hasCode(EDOM));
}

TEST(Error, AGErrorKeepsItsDomainAndCode) {
    ruvo::GErrorHolder held;
    *held.out() = g_error_new_literal(g_quark_from_static_string("ruvo-test-domain"), 42, "it broke");
    const Error e = Error::wrap("outer: ", held.toError("reading: "));
    EXPECT_EQ(e.text(), "outer: reading: it broke");
    const auto* detail = e.find<ruvo::GErrorDetail>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->domain, "ruvo-test-domain");
    EXPECT_EQ(detail->code, 42);

    // An empty holder still converts to an Error, but one without a GErrorDetail.
    ruvo::GErrorHolder none;
    EXPECT_EQ(none.toError("nothing: ").find<ruvo::GErrorDetail>(), nullptr);
}
