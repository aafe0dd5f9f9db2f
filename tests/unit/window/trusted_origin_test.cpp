#include "core/window/trusted_origin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/captured_lines.h"

namespace ruvo {
namespace {

using ::testing::HasSubstr;

class TrustedOriginTest : public ::testing::Test {
protected:
    // One load of the server URL as the engine reports it: started, redirected once per hop,
    // committed to the final address.
    void load(TrustedOrigin& trust, const std::vector<std::string>& hops, const std::string& start) {
        trust.serverLoadStarted();
        for (size_t i = 0; i < hops.size(); ++i) trust.redirected();
        trust.committed(hops.empty() ? start : hops.back(), log_);
        trust.finished();
    }

    testing::CapturedLines lines_;
    log::Logger log_{log::Format::Layer, lines_.sink()};
};

TEST_F(TrustedOriginTest, RedirectsOfTheServerLoad) {
    struct Case {
        std::string name;
        std::string server;
        std::vector<std::string> hops;
        std::string trusted;  // afterwards
        std::string refused;  // named in the warning; "" for none
        std::string warning = "Server redirected to another host";
    };
    const Case cases[] = {
        {"no redirect", "http://127.0.0.1:8080/app", {}, "http://127.0.0.1:8080", ""},
        {"another port", "http://127.0.0.1:8080/", {"http://127.0.0.1:9090/app"}, "http://127.0.0.1:9090", ""},
        {"http to https", "http://ruvo.example/", {"https://ruvo.example/"}, "https://ruvo.example", ""},
        {"host in other letter case",
         "http://Ruvo.Example:1/",
         {"https://ruvo.example:2/"},
         "https://ruvo.example:2",
         ""},
        {"a chain that ends at home",
         "http://ruvo.example/",
         {"https://sso.example/login", "https://ruvo.example/"},
         "https://ruvo.example",
         ""},
        {"another host",
         "http://127.0.0.1:8080/",
         {"http://localhost:9090/"},
         "http://127.0.0.1:8080",
         "http://localhost:9090"},
        {"a chain that ends elsewhere",
         "http://ruvo.example/",
         {"https://ruvo.example/", "https://evil.example/"},
         "http://ruvo.example",
         "https://evil.example"},
        {"a scheme with no origin",
         "http://ruvo.example/",
         {"data:text/html,hi"},
         "http://ruvo.example",
         "data:text/html,hi"},
        {"IPv6 to another port", "http://[::1]:8080/", {"http://[::1]:9090/"}, "http://[::1]:9090", ""},
        // A redirect never lowers the transport: whoever can inject into plain http would get
        // the bridge and every secret behind it.
        {"https to http",
         "https://ruvo.example/",
         {"http://ruvo.example/"},
         "https://ruvo.example",
         "http://ruvo.example",
         "Server redirected from https to http"},
        {"https to http on another port",
         "https://127.0.0.1:8443/",
         {"http://127.0.0.1:8080/app"},
         "https://127.0.0.1:8443",
         "http://127.0.0.1:8080",
         "Server redirected from https to http"},
        {"https through http back to https",
         "https://ruvo.example/",
         {"http://ruvo.example/", "https://ruvo.example:8443/"},
         "https://ruvo.example:8443",
         ""},
    };
    for (const auto& c : cases) {
        lines_.lines.clear();
        TrustedOrigin trust(c.server);
        load(trust, c.hops, c.server);
        EXPECT_EQ(trust.current(), c.trusted) << c.name;
        EXPECT_EQ(trust.trustsShownPage(), c.refused.empty()) << c.name;
        if (!c.refused.empty()) {
            ASSERT_EQ(lines_.lines.size(), 1u) << c.name;
            const std::string& line = lines_.lines[0];
            EXPECT_THAT(line, HasSubstr("WRN")) << c.name;
            EXPECT_THAT(line, HasSubstr(c.warning)) << c.name;
            EXPECT_THAT(line, HasSubstr("origin=" + c.trusted)) << c.name;
            EXPECT_THAT(line, HasSubstr("redirected_to=\"" + c.refused + "\"")) << c.name;
        } else {
            EXPECT_TRUE(lines_.lines.empty()) << c.name;
        }
    }
}

TEST_F(TrustedOriginTest, OnlyTheServerLoadMovesTheOrigin) {
    TrustedOrigin trust("http://127.0.0.1:8080/");
    load(trust, {}, "http://127.0.0.1:8080/");
    // A later navigation that the server (or a link) redirects to another port changes nothing.
    trust.redirected();
    trust.committed("http://127.0.0.1:9090/", log_);
    EXPECT_EQ(trust.current(), "http://127.0.0.1:8080");
    EXPECT_FALSE(trust.trustsShownPage());
    EXPECT_TRUE(lines_.lines.empty());
    // Nor does a redirect whose load failed before the next one commits.
    TrustedOrigin failed("http://127.0.0.1:8080/");
    failed.serverLoadStarted();
    failed.redirected();
    failed.finished();
    failed.committed("http://127.0.0.1:9090/", log_);
    EXPECT_EQ(failed.current(), "http://127.0.0.1:8080");
}

// The bridge serves the window's origin only while the top-level page is the server's own: a
// foreign page that frames the server's page gets nothing through it.
TEST_F(TrustedOriginTest, TheBridgeIsOpenOnlyWhileTheTopLevelPageIsTrusted) {
    TrustedOrigin trust("http://127.0.0.1:8080/");
    EXPECT_EQ(trust.bridgeOrigin(), std::nullopt) << "nothing committed yet";
    load(trust, {}, "http://127.0.0.1:8080/");
    EXPECT_EQ(trust.bridgeOrigin(), "http://127.0.0.1:8080");
    trust.committed("http://evil.example/frames-the-server", log_);
    EXPECT_EQ(trust.bridgeOrigin(), std::nullopt);
    trust.committed("quarn://localhost/", log_);
    EXPECT_EQ(trust.bridgeOrigin(), "http://127.0.0.1:8080");
    trust.committed("http://127.0.0.1:8080/back", log_);
    EXPECT_EQ(trust.bridgeOrigin(), "http://127.0.0.1:8080");
}

TEST_F(TrustedOriginTest, TrustsTheOwnOriginAndTheShellsScheme) {
    TrustedOrigin trust("https://ruvo.example/app");
    EXPECT_FALSE(trust.trustsShownPage()) << "nothing is shown yet";
    EXPECT_TRUE(trust.trusts("https://ruvo.example:443/other#x"));
    EXPECT_TRUE(trust.trusts("quarn://localhost/"));
    EXPECT_FALSE(trust.trusts("http://ruvo.example/"));
    EXPECT_FALSE(trust.trusts("https://ruvo.example.evil/"));
    EXPECT_FALSE(trust.trusts("about:blank"));
    EXPECT_FALSE(trust.trusts(""));
    // A window whose URL has no web origin trusts only the shell's own pages.
    TrustedOrigin local("quarn://localhost/index.html");
    EXPECT_EQ(local.current(), "");
    EXPECT_FALSE(local.trusts("https://ruvo.example/"));
    EXPECT_TRUE(local.trusts("quarn://localhost/index.html"));
}

}  // namespace
}  // namespace ruvo
