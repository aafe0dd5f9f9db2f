/*
 * Checks how decidePermission answers a page that asks for the microphone or camera: allow, deny,
 * or NotHandled. The first test runs a table through the overload that takes the window's origin
 * as a string and compares it with the address in the query. The second uses the overload that
 * takes a TrustedOrigin, so the answer follows the load reports fed to that object, and the order
 * of those calls matters. In both, a page of another origin gets NotHandled rather than Deny,
 * while a "deny" in the settings map turns an Allow into a Deny.
 */
#include "core/window/permission_policy.h"

#include <gtest/gtest.h>

namespace ruvo {
namespace {

TEST(PermissionPolicy, DecidesOnlyUserMediaOfTheWindowsOwnOrigin) {
    const std::string own = "http://127.0.0.1:8517";
    const std::map<std::string, std::string> none;
    const std::map<std::string, std::string> noMic{{"microphone", "deny"}};
    const std::map<std::string, std::string> noCam{{"camera", "deny"}, {"microphone", "allow"}};
    // Neither value is exactly "deny": the comparison is case-sensitive, so "Deny" grants just as
    // "prompt" does.
    const std::map<std::string, std::string> odd{{"camera", "Deny"}, {"microphone", "prompt"}};
    struct Case {
        const char* label;
        PermissionQuery query;
        std::string origin;
        // A reference, so the maps above must outlive the table.
        const std::map<std::string, std::string>& settings;
        PermissionAnswer want;
    };
    const Case cases[] = {
        {"geolocation and the like are the engine's",
         {false, false, false, own + "/app"},
         own,
         none,
         PermissionAnswer::NotHandled},
        {"microphone, no settings", {true, true, false, own + "/app?x#y"}, own, none, PermissionAnswer::Allow},
        {"camera, no settings", {true, false, true, own + "/"}, own, none, PermissionAnswer::Allow},
        {"neither device", {true, false, false, own + "/"}, own, noMic, PermissionAnswer::Allow},
        {"microphone denied", {true, true, false, own + "/"}, own, noMic, PermissionAnswer::Deny},
        {"both, microphone denied", {true, true, true, own + "/"}, own, noMic, PermissionAnswer::Deny},
        {"camera allowed when only the microphone is denied",
         {true, false, true, own + "/"},
         own,
         noMic,
         PermissionAnswer::Allow},
        {"camera denied", {true, true, true, own + "/"}, own, noCam, PermissionAnswer::Deny},
        {"decisions other than deny grant", {true, true, true, own + "/"}, own, odd, PermissionAnswer::Allow},
        {"another site", {true, true, false, "http://example.org/"}, own, none, PermissionAnswer::NotHandled},
        {"another port", {true, true, false, "http://127.0.0.1:8518/"}, own, none, PermissionAnswer::NotHandled},
        {"another scheme", {true, true, false, "https://127.0.0.1:8517/"}, own, none, PermissionAnswer::NotHandled},
        {"a page without an origin", {true, true, false, "about:blank"}, own, none, PermissionAnswer::NotHandled},
        {"a window without an origin", {true, true, false, "about:blank"}, "", none, PermissionAnswer::NotHandled},
        {"the shell's own scheme", {true, true, false, "quarn://localhost/"}, "", none, PermissionAnswer::NotHandled},
    };
    for (const Case& c : cases) EXPECT_EQ(decidePermission(c.query, c.origin, c.settings), c.want) << c.label;
}

// The page that asks is the one committed, whatever navigation has started since.
TEST(PermissionPolicy, DecidesOnTheCommittedPageNotThePendingNavigation) {
    const std::string own = "http://127.0.0.1:8517";
    const std::map<std::string, std::string> none;
    // The sink drops each line; the logger exists because committed() takes one.
    log::Logger log(log::Format::Layer, [](std::string_view) {});
    TrustedOrigin trust(own + "/app");
    // This address matches the server's origin, so the NotHandled answers below can come only from
    // the state of trust.
    const PermissionQuery mic{true, true, false, own + "/app"};  // the address is not consulted

    EXPECT_EQ(decidePermission(mic, trust, none), PermissionAnswer::NotHandled) << "nothing committed yet";
    trust.serverLoadStarted();
    trust.committed(own + "/app", log);
    EXPECT_EQ(decidePermission(mic, trust, none), PermissionAnswer::Allow);

    // The window followed a link to a foreign page, which then starts a navigation back to the
    // server and asks while it is pending: still the foreign page asking.
    trust.committed("http://evil.example/trap", log);
    // A started load must not restore trust by itself: the foreign document stays on show, and can
    // still ask, until the next commit.
    trust.serverLoadStarted();
    EXPECT_EQ(decidePermission(mic, trust, none), PermissionAnswer::NotHandled);
    // A redirect of the pending load leaves the foreign page committed, so the answer stays the
    // same until the server's page commits below.
    trust.redirected();
    EXPECT_EQ(decidePermission(mic, trust, none), PermissionAnswer::NotHandled);
    trust.committed(own + "/app", log);
    EXPECT_EQ(decidePermission(mic, trust, none), PermissionAnswer::Allow);
}

}  // namespace
}  // namespace ruvo
