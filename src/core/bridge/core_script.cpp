/*
 * Builds the script by appending statements whose order matters: the globals are created first,
 * then the flag map is replaced whole, and only then are single flags written into it. The values
 * of enableFileDrop and frameless therefore win over entries of the same name in settings.flags.
 */
#include "core/bridge/core_script.h"

namespace ruvo::bridge {

namespace {
// Gives the JavaScript literal; a bool appended to a std::string directly would become a single
// character.
const char* boolText(bool v) {
    return v ? "true" : "false";
}
}  // namespace

std::string buildCoreScript(const CoreScriptSettings& settings) {
    std::string s =
        "window._quarn=window._quarn||{};window._quarn.flags=window._quarn.flags||{};window.quarn=window.quarn||{};";
    // An empty or non-object value writes nothing, so flags already on the page are kept.
    if (settings.flags.is_object() && !settings.flags.empty()) {
        s += "window._quarn.flags=" + json::dump(settings.flags) + ";";
    }
    s += "window._quarn.invoke=function(msg){window.webkit.messageHandlers.external.postMessage(msg);};";

    json::OrderedJson environment = json::OrderedJson::object();
    environment["OS"] = kPlatformOS;
    environment["Arch"] = kPlatformArch;
    environment["Debug"] = kDebugBuild;
    s += "window._quarn.environment=" + json::dump(environment) + ";";

    // Dispatched from a microtask so that scripts later in the same task can still register
    // their listeners before the event fires.
    s += "Promise.resolve().then(function(){window.dispatchEvent(new Event(\"quarn:runtime-config-ready\"));});";
    s += std::string("window._quarn.flags.enableFileDrop=") + boolText(settings.enableFileDrop) + ";";
    s += std::string("if(window._quarn&&window._quarn.flags)window._quarn.flags.frameless=") +
         boolText(settings.frameless) + ";";
    s += std::string("if(window._quarn&&window._quarn.setResizable)window._quarn.setResizable(") +
         boolText(settings.resizable) + ");";
    return s;
}

}  // namespace ruvo::bridge
