// The origin whose pages may use a window's bridge and send it control messages.
//
// It starts as the origin of the server URL the window was created with. Servers often
// redirect their start page (http to https, or to another port), and the page then runs on the
// origin it was redirected to; a bridge that kept trusting the creation URL's origin would
// refuse every call of the server's own page. So when the window's load of its server URL was
// redirected and ends on the same host, whatever the scheme (http or https) and port, that final
// origin becomes the trusted one. A redirect that ends on another host is the server handing
// the window to someone else: that page gets no bridge, and the log says so once, naming both
// origins. So does a redirect from https to plain http, even on the same host: whoever can
// inject into the plain page would get the bridge and every secret behind it. Redirects of later
// navigations change nothing.
//
// Thread-safe: the GUI thread follows the loads, the bridge's tasks read the origin.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/log/log.h"

namespace ruvo {

class TrustedOrigin {
public:
    explicit TrustedOrigin(std::string_view serverUrl);

    // The serialised trusted origin; "" when the server URL has no http or https origin.
    [[nodiscard]] std::string current() const;

    // Whether a page at `pageUrl` may talk to the shell: it is on the trusted origin or on the
    // shell's own "quarn" scheme.
    [[nodiscard]] bool trusts(std::string_view pageUrl) const;
    // Whether the page the main frame committed to last is trusted; false before any commit.
    [[nodiscard]] bool trustsShownPage() const;
    // The address of that page; "" before any commit.
    [[nodiscard]] std::string shownPage() const;
    // The trusted origin while the committed top-level page is trusted; nothing otherwise (a
    // foreign page framing the server's page, or no page yet), when the bridge serves no one.
    [[nodiscard]] std::optional<std::string> bridgeOrigin() const;

    // The window starts loading its server URL.
    void serverLoadStarted();
    // The main frame's load was redirected.
    void redirected();
    // The main frame's load committed to `url`, the address after every redirect.
    void committed(std::string_view url, log::Logger& log);
    // The load ended without committing (it failed).
    void finished();

private:
    // trusts() with mu_ held: the bridge asks for every call, and one lock without copies of
    // the addresses is what that costs.
    [[nodiscard]] bool trustsLocked(std::string_view pageUrl) const;

    mutable std::mutex mu_;  // guards the fields below
    const std::string server_;
    std::string current_;
    std::string shown_;
    bool loadingServer_ = false;
    bool redirected_ = false;
};

}  // namespace ruvo
