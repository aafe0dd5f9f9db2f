/*
 * Takes a link from a page, checks it and hands it to a launcher. validateOpenUrl applies its
 * rules in a fixed order and stops at the first one broken, so a text that breaks several is
 * reported under the earliest. What the handler launches is the link written back from its parsed
 * parts, not the text the page sent.
 */
#include "core/page_objects/browser_object.h"

#include <optional>

#include "core/bridge/arg_readers.h"
#include "core/bridge/protocol.h"
#include "core/log/log.h"
#include "core/log/quote.h"
#include "core/services/url.h"

namespace ruvo::page_objects {

using services::Launcher;
using services::parseUrl;
using services::toString;
using services::xdgOpenLauncher;

namespace {

using bridge::category::kBrowser;

// Characters that are invisible, look like spaces or reorder text, and so can make a link
// read differently from where it leads.
bool isDangerous(uint32_t c) {
    // The last range also takes in U+FFFD, the replacement character.
    return c <= 0x1F || c == 0x7F || c == 0x85 || c == 0xA0 || c == 0x61C || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) || c == 0x205F ||
           // U+2065 to U+2069 (the isolate controls among them) reorder text like the
           // embedding and override controls do.
           (c >= 0x2060 && c <= 0x2069) || (c >= 0x206A && c <= 0x206F) || c == 0x3000 || c == 0xFEFF ||
           (c >= 0xFFF0 && c <= 0xFFFF);
}

// The set has no '&', so a query such as ?a=1&b=2 passes.
bool isShellMeta(char c) {
    return std::string_view(";|`$\\<> \t\n\r").find(c) != std::string_view::npos;
}

}  // namespace

Result<std::string> validateOpenUrl(const std::string& text) {
    if (text.find('\0') != std::string::npos) return Error("null bytes not allowed in URL");
    for (size_t i = 0; i < text.size();) {
        const json::Utf8Char c = json::decodeUtf8At(text, i);
        // A tab passes here and, if the parser accepts it, is refused below as a shell
        // metacharacter. The position counts bytes, not characters: a control character right
        // after a two-byte letter at the start is reported at position 2.
        if (c.codePoint < 0x20 && c.codePoint != '\t') {
            return Error("control character at position " + std::to_string(i) + " not allowed");
        }
        i += c.length;
    }
    auto parsed = parseUrl(text);
    if (!parsed.ok()) return Error("invalid URL format: " + parsed.error().text(), parsed.error());
    const std::string& scheme = parsed->scheme;
    if (scheme.empty() || scheme == "javascript" || scheme == "data" || scheme == "file" || scheme == "ftp") {
        return Error("scheme not allowed");
    }
    // Other schemes may lack a host, as mailto: links do.
    if ((scheme == "http" || scheme == "https") && parsed->host.empty()) {
        return Error("missing host for " + scheme + " URL");
    }
    // This scan and the next read the text as received, so they also see characters that parsing
    // might have rewritten.
    for (const char c : text) {
        if (isShellMeta(c)) return Error("shell metacharacters not allowed");
    }
    for (size_t i = 0; i < text.size();) {
        const json::Utf8Char c = json::decodeUtf8At(text, i);
        if (isDangerous(c.codePoint)) return Error("dangerous unicode characters not allowed");
        i += c.length;
    }
    return toString(*parsed);
}

bridge::ObjectHandler makeBrowserHandler(Launcher launcher) {
    // The default is chosen once, when the handler is made; the closure then keeps its own copy of
    // the launcher.
    if (!launcher) launcher = xdgOpenLauncher();
    return [launcher](bridge::CallContext&, const bridge::BridgeRequest& req,
                      const std::shared_ptr<Window>&) -> Result<bridge::CallValue> {
        if (req.method != bridge::protocol::method::browser::kOpenURL) {
            return bridge::protocol::unknownMethod(bridge::protocol::object::kBrowser, req.method);
        }
        const auto url = bridge::NamedArgs::parse(req.args).text("url");
        if (!url) return bridge::bridgeError(kBrowser, "missing argument 'url'");
        auto valid = validateOpenUrl(*url);
        if (!valid.ok()) return bridge::bridgeError(kBrowser, "invalid URL", valid.error());
        auto started = launcher(*valid);
        if (!started.ok()) {
            // pageText quotes the launcher's message and cuts it at 256 bytes, so it stays within
            // one log line.
            log::layer().error("OpenURL: invalid URL - " + log::pageText(started.error().text()));
            return bridge::bridgeError(kBrowser, "OpenURL failed", started.error());
        }
        return bridge::CallValue(bridge::Nothing{});
    };
}

}  // namespace ruvo::page_objects
