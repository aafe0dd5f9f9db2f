/*
 * Checks parseUrl, which splits text into parts or gives an error, and toString, which joins the
 * parts again. The way there and back is not the identity: the scheme is lowercased and unsuitable
 * bytes in the path or fragment are escaped, while the query passes through untouched. Relative
 * references, mailto addresses and the empty string are accepted, so a successful parse does not
 * imply a scheme or a host.
 */
#include "core/services/url.h"

#include <gtest/gtest.h>

namespace ruvo::services {
namespace {

TEST(Url, WritesBackNormalised) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://example.com/", "https://example.com/"},
        {"HTTPS://Example.COM/Path", "https://Example.COM/Path"},  // scheme folded, host kept
        {"https://example.com/a b", "https://example.com/a%20b"},
        {"https://example.com/a%20b", "https://example.com/a%20b"},
        {"https://example.com/%7Efoo", "https://example.com/%7Efoo"},  // valid escaping is kept
        {"https://example.com/a%2Fb", "https://example.com/a%2Fb"},
        {"https://example.com/a\"b", "https://example.com/a%22b"},
        {"https://example.com/ü", "https://example.com/%C3%BC"},
        {"https://example.com/#", "https://example.com/"},                           // an empty fragment goes
        {"https://example.com/?", "https://example.com/?"},                          // an empty query stays
        {"https://example.com/p?q=a b&x=%zz", "https://example.com/p?q=a b&x=%zz"},  // query as received
        {"https://example.com/#frag ment", "https://example.com/#frag%20ment"},
        {"https://example.com/#a%20b!", "https://example.com/#a%20b!"},
        {"https://us%65r:p%40ss@h/", "https://user:p%40ss@h/"},  // user information escaped afresh
        {"https://a@b@h/", "https://a%40b@h/"},
        {"https://user@h", "https://user@h"},
        {"http://[::1]:8080/x", "http://[::1]:8080/x"},
        {"http://[fe80::1%25en\xc3\xbc]:80/", "http://[fe80::1%25en%C3%BC]:80/"},  // raw zone bytes escaped
        {"http://[fe80::1%25en%C3%BC]:80/", "http://[fe80::1%25en%C3%BC]:80/"},    // and read back
        {"http://h:8080", "http://h:8080"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"MAILTO:Someone@Example.com?subject=hi there", "mailto:Someone@Example.com?subject=hi there"},
        {"custom:/path", "custom:/path"},
        {"https:/%2fh\xff/p", "https:/%2Fh%FF/p"},  // a path of "//h..." must not come back as a host
        {"https:", "https:"},
        {"https:///only/path", "https:///only/path"},
        {"//host/p", "//host/p"},
        {"example.com", "example.com"},
        {"/rooted/path", "/rooted/path"},
        {"", ""},
        {"*", "*"},
    };
    for (const auto& c : cases) {
        auto u = parseUrl(c.in);
        // gtest evaluates the streamed message only when the check fails, so error() is not called
        // on a good result.
        ASSERT_TRUE(u.ok()) << c.in << ": " << u.error().text();
        EXPECT_EQ(toString(*u), c.out) << c.in;
    }
}

TEST(Url, SplitsIntoParts) {
    auto u = parseUrl("HTTPS://Us%65r:pw@Host.example:8443/a%20b?x=1#top");
    ASSERT_TRUE(u.ok());
    EXPECT_EQ(u->scheme, "https");
    EXPECT_EQ(u->username, "User");
    EXPECT_EQ(u->password, "pw");
    // The host part includes the port and keeps its case; only the scheme is folded.
    EXPECT_EQ(u->host, "Host.example:8443");
    EXPECT_EQ(u->path, "/a b");
    EXPECT_EQ(u->rawQuery, "x=1");
    EXPECT_EQ(u->fragment, "top");

    // One slash starts a path, not a host. This parses without error, so code that needs a host
    // has to check for it.
    auto noHost = parseUrl("https:/x");
    ASSERT_TRUE(noHost.ok());
    EXPECT_EQ(noHost->host, "");
    EXPECT_EQ(noHost->scheme, "https");
}

TEST(Url, ParseErrorsQuoteTheTextAndGiveTheReason) {
    const struct {
        const char* in;
        // The expected texts are raw strings: \n here is a backslash and an n, while the input
        // holds a real newline. The message thus shows control characters and quotes in escaped
        // form.
        const char* error;
    } cases[] = {
        {":x", R"(parse ":x": missing protocol scheme)"},
        {":", R"(parse ":": missing protocol scheme)"},
        {"http://h/\n", R"(parse "http://h/\n": invalid control character in URL)"},
        {"http://h/\t", R"(parse "http://h/\t": invalid control character in URL)"},
        {"http://h/\x7f", R"(parse "http://h/\x7f": invalid control character in URL)"},
        {"http://h/#\x01", R"(parse "http://h/#\x01": invalid control character in URL)"},
        {"http://a b/", R"(parse "http://a b/": invalid character " " in host name)"},
        {"http://h:port/", R"(parse "http://h:port/": invalid port ":port" after host)"},
        {"http://[::1/", R"(parse "http://[::1/": missing ']' in host)"},
        {"http://[::1]x/", R"(parse "http://[::1]x/": invalid port "x" after host)"},
        {"http://h/%zz", R"(parse "http://h/%zz": invalid URL escape "%zz")"},
        {"http://h/%4", R"(parse "http://h/%4": invalid URL escape "%4")"},
        {"http://h/#%", R"(parse "http://h/#%": invalid URL escape "%")"},
        {"http://%41/", R"(parse "http://%41/": invalid URL escape "%41")"},
        {"http://user name@h/", R"(parse "http://user name@h/": invalid userinfo)"},
        {"1a:b", R"(parse "1a:b": first path segment in URL cannot contain colon)"},
        {"say \"hi\":x", R"(parse "say \"hi\":x": first path segment in URL cannot contain colon)"},
    };
    for (const auto& c : cases) {
        auto u = parseUrl(c.in);
        ASSERT_FALSE(u.ok()) << c.in;
        EXPECT_EQ(u.error().text(), c.error);
    }
}

}  // namespace
}  // namespace ruvo::services
