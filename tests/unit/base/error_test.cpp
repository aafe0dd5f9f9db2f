#include <gtest/gtest.h>

#include <cerrno>

#include "core/base/error.h"
#include "core/base/result.h"

using ruvo::Error;

TEST(Error, WrapKeepsCauseAndCodeReachable) {
    Error cause = ruvo::fsError("open", "/x/y", ENOENT);
    Error e = Error::wrap("secrets: read: ", cause);
    EXPECT_EQ(e.text(), "secrets: read: open /x/y: no such file or directory");
    ASSERT_NE(e.cause(), nullptr);
    EXPECT_EQ(e.cause()->text(), cause.text());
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
