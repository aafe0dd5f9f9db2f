#include "core/window/window_url.h"

#include <gtest/gtest.h>

TEST(WindowUrl, Resolution) {
    struct Case {
        const char* url;
        const char* dev;
        const char* want;
    };
    // A missing leading slash is added, as for index.html, and a dev URL without a port adds none.
    const Case cases[] = {
        {"https://ruvo.example:8443/app#capture", "", "https://ruvo.example:8443/app#capture"},
        {"HTTPS://Ruvo.Example/./a/../b", "", "HTTPS://Ruvo.Example/./a/../b"},  // verbatim
        {"http://127.0.0.1:9000/#x#capture", "", "http://127.0.0.1:9000/#x#capture"},
        {"/", "", "quarn://localhost/"},
        {"index.html", "", "quarn://localhost/index.html"},
        {"/a/b?q=1#f", "", "quarn://localhost/a/b?q=1#f"},
        {"/", "http://localhost:5173", "quarn://localhost:5173/"},
        {"/", "http://localhost", "quarn://localhost/"},
        {"https://s/", "http://localhost:5173", "https://s/"},  // the port changes nothing here
    };
    for (const Case& c : cases) {
        auto r = ruvo::resolveWindowUrl(c.url, c.dev);
        // ASSERT leaves the test on failure, so *r is never read from an error result.
        ASSERT_TRUE(r.ok()) << c.url << ": " << r.error().text();
        EXPECT_EQ(*r, c.want) << c.url;
    }
}

TEST(WindowUrl, Errors) {
    // The IPv6 bracket is never closed, so the host cannot be parsed.
    auto bad = ruvo::resolveWindowUrl("http://[::1", "");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text().rfind("error parsing URL: ", 0), 0u) << bad.error().text();

    // "/" resolves on its own, so the failure comes from the dev URL.
    auto dev = ruvo::resolveWindowUrl("/", "http://[bad");
    ASSERT_FALSE(dev.ok());
    const std::string& t = dev.error().text();
    EXPECT_EQ(t.rfind("error parsing environment variable `FRONTEND_DEVSERVER_URL`: ", 0), 0u) << t;
    EXPECT_NE(t.find(". Please check your `Taskfile.yml` file"), std::string::npos) << t;
    ASSERT_NE(dev.error().cause(), nullptr);
}
