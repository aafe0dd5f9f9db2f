/*
 * Follows the main frame's loads to settle which origin is trusted, and answers from that whether
 * a page may use the bridge. serverLoadStarted opens a load, redirected marks it, and committed or
 * finished closes it; only committed records the shown page and can move the trusted origin. The
 * mutex keeps the addresses and flags consistent between threads.
 */
#include "core/window/trusted_origin.h"

#include <glib.h>

#include "core/window/origin.h"

namespace ruvo {

TrustedOrigin::TrustedOrigin(std::string_view serverUrl) : server_(originOf(serverUrl)), current_(server_) {}

std::string TrustedOrigin::current() const {
    std::lock_guard<std::mutex> lock(mu_);
    return current_;
}

bool TrustedOrigin::trustsLocked(std::string_view pageUrl) const {
    // A string_view need not end in a zero byte, so the length is checked before six bytes are
    // compared. Case is ignored, so QUARN: passes as well.
    if (pageUrl.size() >= 6 && g_ascii_strncasecmp(pageUrl.data(), "quarn:", 6) == 0) return true;
    return !current_.empty() && sameOrigin(pageUrl, current_);
}

bool TrustedOrigin::trusts(std::string_view pageUrl) const {
    std::lock_guard<std::mutex> lock(mu_);
    return trustsLocked(pageUrl);
}

bool TrustedOrigin::trustsShownPage() const {
    std::lock_guard<std::mutex> lock(mu_);
    return !shown_.empty() && trustsLocked(shown_);
}

std::optional<std::string> TrustedOrigin::bridgeOrigin() const {
    // One look at both addresses: the page shown and the origin trusted belong together.
    std::lock_guard<std::mutex> lock(mu_);
    if (shown_.empty() || !trustsLocked(shown_)) return std::nullopt;
    // While a quarn: page is shown this is still the server's origin, and an empty string rather
    // than nullopt when the server URL has none.
    return current_;
}

std::string TrustedOrigin::shownPage() const {
    std::lock_guard<std::mutex> lock(mu_);
    return shown_;
}

void TrustedOrigin::serverLoadStarted() {
    std::lock_guard<std::mutex> lock(mu_);
    loadingServer_ = true;
    redirected_ = false;
}

void TrustedOrigin::redirected() {
    std::lock_guard<std::mutex> lock(mu_);
    if (loadingServer_) redirected_ = true;
}

void TrustedOrigin::committed(std::string_view url, log::Logger& log) {
    std::string refused;
    bool lowered = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        shown_ = std::string(url);
        const bool followRedirect = loadingServer_ && redirected_;
        // Cleared before any return below, so the redirect of this load cannot count towards a
        // later navigation.
        loadingServer_ = false;
        redirected_ = false;
        if (!followRedirect || server_.empty()) return;
        const auto server = parseOrigin(server_);
        const std::string finalOrigin = originOf(url);
        const auto landed = parseOrigin(finalOrigin);
        lowered = server && landed && server->scheme == "https" && landed->scheme == "http";
        if (server && landed && landed->host == server->host && !lowered) {
            current_ = finalOrigin;
            return;
        }
        refused = finalOrigin.empty() ? std::string(url) : finalOrigin;
    }
    // The lock is already released here, so logging does not hold up readers; server_ is const and
    // can be read without it.
    if (lowered) {
        log.warn("Server redirected from https to http; its page gets no bridge",
                 {{"origin", server_}, {"redirected_to", log::PageText{refused}}});
        return;
    }
    log.warn("Server redirected to another host; its page gets no bridge",
             {{"origin", server_}, {"redirected_to", log::PageText{refused}}});
}

void TrustedOrigin::finished() {
    std::lock_guard<std::mutex> lock(mu_);
    loadingServer_ = false;
    redirected_ = false;
}

}  // namespace ruvo
