#include "core/services/browser_service.h"

#include "core/log/quote.h"
#include "core/services/url.h"

namespace ruvo::services {

BrowserService::BrowserService(Launcher launcher) : launcher_(launcher ? std::move(launcher) : xdgOpenLauncher()) {}

Status BrowserService::Open(const std::string& url) {
    auto parsed = parseUrl(url);
    if (!parsed.ok()) return Error::wrap("browser: parse url: ", parsed.error());
    // Everything else (file:, javascript:, custom handlers) could run local code through the
    // desktop's opener. No host is required: the browser decides what to do with "https:".
    if (parsed->scheme != "http" && parsed->scheme != "https") {
        return Error("browser: refusing to open " + log::quote(parsed->scheme) + ": only http(s)");
    }
    return launcher_(toString(*parsed));
}

}  // namespace ruvo::services
