#include "core/services/browser_service.h"

#include "core/log/quote.h"
#include "core/services/url.h"

namespace ruvo::services {

BrowserService::BrowserService(Launcher launcher) : launcher_(launcher ? std::move(launcher) : xdgOpenLauncher()) {}

Status BrowserService::Open(const std::string& url) {
    RUVO_ASSIGN_OR_RETURN_WRAP(const Url parsed, parseUrl(url), "browser: parse url: ");
    // Everything else (file:, javascript:, custom handlers) could run local code through the
    // desktop's opener. No host is required: the browser decides what to do with "https:".
    if (parsed.scheme != "http" && parsed.scheme != "https") {
        return Error("browser: refusing to open " + log::quote(parsed.scheme) + ": only http(s)");
    }
    return launcher_(toString(parsed));
}

}  // namespace ruvo::services
