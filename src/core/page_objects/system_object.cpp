/*
 * Answers the page's questions about the system: dark mode, environment and toolkit capabilities.
 * The handler owns its sources, and the optional ones have fallbacks: the process environment for
 * variables, the settings portal for dark mode and a default record for capabilities. Results are
 * computed on each call, so a later answer can differ from an earlier one.
 */
#include "core/page_objects/system_object.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

#include "core/base/glib_ptr.h"
#include "core/base/text.h"
#include "core/bridge/protocol.h"
#include "core/log/os_release.h"
#include "core/page_objects/colour_scheme.h"

namespace ruvo::page_objects {

using bridge::BridgeRequest;
using bridge::CallValue;

namespace {

std::string versionText(const log::LibraryVersion& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.micro);
}

// The compositors' own variables win over the desktop name, so a session with SWAYSOCK set is
// "sway" whatever XDG_CURRENT_DESKTOP says. Otherwise the name is lowercased, "GNOME" to "gnome",
// and an empty one gives "unknown".
std::string compositor(const startup::EnvLookup& env) {
    if (!env("HYPRLAND_INSTANCE_SIGNATURE").empty()) return "hyprland";
    if (!env("SWAYSOCK").empty()) return "sway";
    if (!env("I3SOCK").empty()) return "i3";
    const std::string desktop = env("XDG_CURRENT_DESKTOP");
    return desktop.empty() ? "unknown" : text::asciiLower(desktop);
}

}  // namespace

json::OrderedJson environmentRecord(const SystemObjectSources& s) {
    const startup::EnvLookup env = s.env ? s.env : startup::processEnv();
    json::OrderedJson rec = json::OrderedJson::object();
    rec["OS"] = "linux";
    rec["Arch"] = "amd64";
    rec["Debug"] = true;
    // Read on every call: the file may change while the shell runs, and nothing is cached.
    auto os = readOsRelease(s.osReleasePath);
    if (os.ok()) {
        json::OrderedJson info = json::OrderedJson::object();
        info["ID"] = os->id;
        info["Name"] = os->name;
        info["Version"] = os->version;
        info["Branding"] = os->branding;
        rec["OSInfo"] = std::move(info);
    } else {
        rec["OSInfo"] = nullptr;
    }
    // A map on the wire: its keys come out sorted.
    json::Json platform = json::Json::object();
    const std::string comp = compositor(env);
    platform["gtk4-compiled"] = versionText(s.compiled.gtk);
    platform["gtk4-runtime"] = versionText(s.runtime.gtk);
    platform["webkitgtk6-compiled"] = versionText(s.compiled.webkit);
    platform["webkitgtk6-runtime"] = versionText(s.runtime.webkit);
    platform["compositor"] = comp;
    // Either sign is enough, so a session whose type is not set still counts as Wayland when
    // WAYLAND_DISPLAY is.
    platform["wayland"] = env("XDG_SESSION_TYPE") == "wayland" || !env("WAYLAND_DISPLAY").empty();
    // Compares the whole lowercased name, so the desktop name "Sway" matches even without
    // SWAYSOCK, but a longer name that merely contains it does not.
    platform["focusFollowsMouse"] = comp == "i3" || comp == "sway" || comp == "hyprland";
    // The sorted object goes through text because the record keeps insertion order; parsing the
    // sorted text back inserts the keys in that same order.
    rec["PlatformInfo"] = json::OrderedJson::parse(platform.dump());
    return rec;
}

// Both D-Bus calls are synchronous, so the calling thread waits for the bus and the portal; the -1
// below selects GDBus's default timeout.
bool portalPrefersDark() {
    GErrorHolder error;
    auto bus = adoptGRef(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return false;
    // The connection takes over the floating parameters from g_variant_new, so they are not freed
    // here. GDBus checks the reply against "(v)", so taking child 0 below is valid for a reply
    // that is not null.
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
    if (!reply) return false;
    GVariantPtr value(g_variant_get_child_value(reply.get(), 0));  // the "v" of "(v)"
    return prefersDarkFromValue(value.get()).value_or(false);
}

bridge::ObjectHandler makeSystemHandler(SystemObjectSources sources) {
    return [s = std::move(sources)](bridge::CallContext&, const BridgeRequest& req,
                                    const std::shared_ptr<Window>&) -> Result<CallValue> {
        switch (req.method) {
            case bridge::protocol::method::system::kIsDarkMode: {
                // Checked first, so the preference is not queried before the application exists.
                // An unset check counts as existing.
                if (s.applicationExists && !s.applicationExists()) return CallValue(json::OrderedJson(false));
                const bool dark = s.prefersDark ? s.prefersDark() : portalPrefersDark();
                return CallValue(json::OrderedJson(dark));
            }
            case bridge::protocol::method::system::kEnvironment:
                return CallValue(environmentRecord(s));
            case bridge::protocol::method::system::kCapabilities: {
                // Without a source, or before it has a record, the page gets the defaults: no
                // native drag, GTK version 0 and an empty WebKit version.
                Capabilities caps = s.capabilities ? s.capabilities().value_or(Capabilities{}) : Capabilities{};
                json::OrderedJson rec = json::OrderedJson::object();
                rec["HasNativeDrag"] = caps.hasNativeDrag;
                rec["GTKVersion"] = caps.gtkVersion;
                rec["WebKitVersion"] = caps.webkitVersion;
                return CallValue(std::move(rec));
            }
            case bridge::protocol::method::system::kFlags:  // the shell sets none
                return CallValue(json::OrderedJson::object());
            default:
                return bridge::protocol::unknownMethod(bridge::protocol::object::kSystem, req.method);
        }
    };
}

}  // namespace ruvo::page_objects
