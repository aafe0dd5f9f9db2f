#include "core/window/window_url.h"

#include <gio/gio.h>

#include <string>

#include "core/base/glib_ptr.h"

namespace ruvo {

namespace {

// Percent escapes stay as written: the resolved address is handed on, not displayed.
constexpr auto kFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED);

Result<GUriPtr> parse(std::string_view text) {
    GErrorHolder err;
    GUri* uri = g_uri_parse(std::string(text).c_str(), kFlags, err.out());
    if (uri == nullptr) return err.toError();
    return GUriPtr(uri);
}

bool isHttp(std::string_view url) {
    // The peeked scheme is lower-cased and interned by GLib: nothing to free.
    const char* scheme = g_uri_peek_scheme(std::string(url).c_str());
    if (scheme == nullptr) return false;
    std::string_view s(scheme);
    return s == "http" || s == "https";
}

}  // namespace

Result<std::string> resolveWindowUrl(std::string_view url, std::string_view devServerUrl) {
    std::string base = "quarn://localhost";
    if (!devServerUrl.empty()) {
        auto dev = parse(devServerUrl);
        if (!dev.ok()) {
            return Error("error parsing environment variable `FRONTEND_DEVSERVER_URL`: " + dev.error().text() +
                             ". Please check your `Taskfile.yml` file",
                         dev.error());
        }
        const int port = g_uri_get_port(dev->get());
        if (port > 0) base += ":" + std::to_string(port);
    }

    GErrorHolder err;
    GUnique<char> resolved(g_uri_resolve_relative(base.c_str(), std::string(url).c_str(), kFlags, err.out()));
    if (!resolved) return err.toError("error parsing URL: ");
    // The server URL is used exactly as chosen; resolving would normalise it (scheme case,
    // dot segments), and the page's origin must stay the server's.
    if (isHttp(url)) return std::string(url);
    return std::string(resolved.get());
}

}  // namespace ruvo
