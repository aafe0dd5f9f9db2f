/*
 * Checks how BrowserService::Open treats a link: http and https URLs are parsed, written back in
 * normalised form and given to the injected launcher, while another scheme or a parse failure is
 * refused before the launcher runs. Recorder takes the launcher's place, so no browser starts and
 * a case can compare exactly what would have been launched. The launcher's own answer becomes the
 * result of Open.
 */
#include "core/services/browser_service.h"

#include <gtest/gtest.h>

#include <vector>

namespace ruvo::services {
namespace {

// A default-constructed answer counts as success, which the first test relies on when it asserts
// r.ok().
struct Recorder {
    std::vector<std::string> urls;
    Status answer;
    // The closure keeps a pointer to this Recorder, so the Recorder must outlive the service and
    // stay at its address.
    Launcher launcher() {
        return [this](const std::string& url) {
            urls.push_back(url);
            return answer;
        };
    }
};

TEST(BrowserServiceOpen, HandsOnNormalisedHttpLinks) {
    // The scheme is lowercased but the host keeps its case, and an empty fragment is dropped while
    // an empty query stays.
    const struct {
        const char* in;
        const char* launched;
    } cases[] = {
        {"https://example.com/", "https://example.com/"},
        {"HTTPS://Example.COM/x", "https://Example.COM/x"},
        {"http://example.com/a b", "http://example.com/a%20b"},
        {"https://example.com/page#", "https://example.com/page"},
        {"https://example.com/page?", "https://example.com/page?"},
        {"https:", "https:"},  // no host is required
        {"https:///x", "https:///x"},
    };
    for (const auto& c : cases) {
        Recorder rec;
        BrowserService svc(rec.launcher());
        auto r = svc.Open(c.in);
        ASSERT_TRUE(r.ok()) << c.in << ": " << r.error().text();
        // Comparing the whole list also proves that the launcher ran exactly once.
        EXPECT_EQ(rec.urls, std::vector<std::string>({c.launched})) << c.in;
    }
}

TEST(BrowserServiceOpen, RefusesEverythingElseAndStartsNothing) {
    const struct {
        const char* in;
        const char* error;
    } cases[] = {
        {"mailto:a@example.com", R"(browser: refusing to open "mailto": only http(s))"},
        {"file:///etc/passwd", R"(browser: refusing to open "file": only http(s))"},
        {"javascript:alert(1)", R"(browser: refusing to open "javascript": only http(s))"},
        {"data:text/html,hi", R"(browser: refusing to open "data": only http(s))"},
        {"FTP://h/", R"(browser: refusing to open "ftp": only http(s))"},
        {"example.com", R"(browser: refusing to open "": only http(s))"},
        {"/path", R"(browser: refusing to open "": only http(s))"},
        {"", R"(browser: refusing to open "": only http(s))"},
        {":x", R"(browser: parse url: parse ":x": missing protocol scheme)"},
        {"https://h/\x1b[31m", R"(browser: parse url: parse "https://h/\x1b[31m": invalid control character in URL)"},
        {"https://a b/", R"(browser: parse url: parse "https://a b/": invalid character " " in host name)"},
    };
    for (const auto& c : cases) {
        Recorder rec;
        BrowserService svc(rec.launcher());
        auto r = svc.Open(c.in);
        ASSERT_FALSE(r.ok()) << c.in;
        EXPECT_EQ(r.error().text(), c.error);
        EXPECT_TRUE(rec.urls.empty()) << c.in;
    }
}

TEST(BrowserServiceOpen, AnswersTheLauncherErrorUnchanged) {
    Recorder rec;
    rec.answer = Error(R"(exec: "xdg-open": executable file not found in $PATH)");
    BrowserService svc(rec.launcher());
    auto r = svc.Open("https://example.com/");
    ASSERT_FALSE(r.ok());
    // No "browser: " prefix is added here, unlike the service's own refusals.
    EXPECT_EQ(r.error().text(), R"(exec: "xdg-open": executable file not found in $PATH)");
}

}  // namespace
}  // namespace ruvo::services
