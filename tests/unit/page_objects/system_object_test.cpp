/*
 * Checks what a page is told about the system: the environment record, dark mode and the
 * capabilities. Versions, environment variables, the os-release path and the callbacks come in
 * through one struct of sources, so most tests do not depend on the machine they run on.
 * environmentRecord is tested directly, and the handler through numbered method calls. The last
 * test reads dark mode through the portal function itself, with a session bus it cannot reach.
 */
#include "core/page_objects/system_object.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>

namespace ruvo::page_objects {

using bridge::BridgeRequest;
using bridge::CallContext;
using bridge::CallValue;
using bridge::ObjectHandler;

namespace {

// Compiled and runtime versions differ in their last number, so swapping them would show in the
// record. Dark mode is fixed to true, so a false answer must come from another condition.
SystemObjectSources sources(std::map<std::string, std::string> env, std::string osRelease) {
    SystemObjectSources s;
    s.compiled = {{4, 8, 3}, {2, 50, 6}};
    s.runtime = {{4, 8, 4}, {2, 50, 7}};
    s.env = startup::fixedEnv(std::move(env));
    s.osReleasePath = std::move(osRelease);
    s.prefersDark = [] { return true; };
    return s;
}

// No window is passed, as these methods are expected to answer without one.
Result<CallValue> call(const ObjectHandler& h, int64_t method) {
    CallContext ctx;
    BridgeRequest req;
    req.object = 8;
    req.method = method;
    return h(ctx, req, nullptr);
}

std::string writeTemp(const std::string& text) {
    char path[] = "/tmp/ruvo-osrel-XXXXXX";
    // mkstemp replaces the X characters in the array itself, so the path must be a writable array
    // and holds the final name afterwards.
    int fd = mkstemp(path);
    ::close(fd);
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the path is returned. Removing the file is left to the caller.
    std::ofstream(path) << text;
    return path;
}

TEST(SystemObject, EnvironmentRecordHasFixedKeyOrderAndSortedPlatformInfo) {
    const std::string os = writeTemp("NAME=\"Plain OS\"\n");
    auto rec = environmentRecord(sources({{"XDG_CURRENT_DESKTOP", "GNOME"}}, os));
    // The file has a name and nothing else: missing id and version read "Unknown", but missing
    // branding is empty. The platform keys are in alphabetical order.
    EXPECT_EQ(
        json::dump(rec),
        R"({"OS":"linux","Arch":"amd64","Debug":true,)"
        R"("OSInfo":{"ID":"Unknown","Name":"Plain OS","Version":"Unknown","Branding":""},)"
        R"("PlatformInfo":{"compositor":"gnome","focusFollowsMouse":false,"gtk4-compiled":"4.8.3",)"
        R"("gtk4-runtime":"4.8.4","wayland":false,"webkitgtk6-compiled":"2.50.6","webkitgtk6-runtime":"2.50.7"}})");
    std::remove(os.c_str());
}

TEST(SystemObject, MissingOsReleaseGivesNullOsInfo) {
    auto rec = environmentRecord(sources({}, "/nonexistent/os-release"));
    // A file that cannot be opened gives null for the whole object, unlike one that merely lacks
    // fields.
    EXPECT_TRUE(rec["OSInfo"].is_null());
    EXPECT_EQ(rec["PlatformInfo"]["compositor"], "unknown");
}

TEST(SystemObject, CompositorAndWaylandDetection) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string compositor;
        bool wayland;
        bool ffm;
    };
    // Variables are tried in a fixed order: Hyprland, then Sway, then i3, and the desktop name
    // last, put in lower case. Focus following the mouse is reported for those first three.
    // Wayland is judged separately, by session type or display, so a Sway socket alone leaves it
    // false.
    const Case cases[] = {
        {{{"HYPRLAND_INSTANCE_SIGNATURE", "x"}, {"SWAYSOCK", "y"}}, "hyprland", false, true},
        {{{"SWAYSOCK", "y"}, {"I3SOCK", "z"}}, "sway", false, true},
        {{{"I3SOCK", "z"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, "i3", false, true},
        {{{"XDG_CURRENT_DESKTOP", "KDE"}, {"XDG_SESSION_TYPE", "wayland"}}, "kde", true, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, "unknown", true, false},
        {{{"XDG_SESSION_TYPE", "x11"}}, "unknown", false, false},
    };
    for (const auto& c : cases) {
        auto rec = environmentRecord(sources(c.env, "/nonexistent"));
        EXPECT_EQ(rec["PlatformInfo"]["compositor"], c.compositor);
        EXPECT_EQ(rec["PlatformInfo"]["wayland"], c.wayland) << c.compositor;
        EXPECT_EQ(rec["PlatformInfo"]["focusFollowsMouse"], c.ffm) << c.compositor;
    }
}

TEST(SystemObject, MethodsAnswerAsThePageExpects) {
    auto s = sources({}, "/nonexistent");
    bool appUp = false;
    std::optional<Capabilities> caps;
    // Both callbacks refer to the local variables, so later assignments change what the same
    // handler answers.
    s.applicationExists = [&] { return appUp; };
    s.capabilities = [&] { return caps; };
    auto h = makeSystemHandler(s);

    auto dark = call(h, 0);
    ASSERT_TRUE(dark.ok());
    EXPECT_EQ(std::get<json::OrderedJson>(*dark), false) << "no application yet: false";
    appUp = true;
    // The same handler now answers true, so the application check is made on each call and not
    // once at creation.
    EXPECT_EQ(std::get<json::OrderedJson>(*call(h, 0)), true);

    // Unknown capabilities still give an object with all its keys, filled with false, 0 and empty
    // text.
    EXPECT_EQ(json::dump(std::get<json::OrderedJson>(*call(h, 2))),
              R"({"HasNativeDrag":false,"GTKVersion":0,"WebKitVersion":""})");
    caps = Capabilities{true, 4, "6.0"};
    EXPECT_EQ(json::dump(std::get<json::OrderedJson>(*call(h, 2))),
              R"({"HasNativeDrag":true,"GTKVersion":4,"WebKitVersion":"6.0"})");

    EXPECT_EQ(json::dump(std::get<json::OrderedJson>(*call(h, 3))), "{}");

    auto bad = call(h, 4);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text(), "Invalid system call: unknown method: 4");
}

TEST(SystemObject, DarkModeIsFalseWithoutASessionBus) {
    // The final 1 overwrites an existing value. With no socket at that path the connection fails,
    // and the failure must read as "not dark".
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    EXPECT_FALSE(portalPrefersDark());
}

}  // namespace
}  // namespace ruvo::page_objects
