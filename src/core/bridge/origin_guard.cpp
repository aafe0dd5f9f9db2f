/*
 * Decides from a request's Origin whether its sender may use the bridge, before the next handler
 * sees the request. The window id header leads through originOf to the window's origin, and the
 * two origins are then compared. An accepted sender gets its preflight answered here, or is passed
 * on: unchanged for the shell's scheme, behind a CorsWriter for the window's own origin. A sender
 * that is not accepted is refused on the runtime path alone; on other paths it is passed on
 * without CORS headers.
 */
#include "core/bridge/origin_guard.h"

#include <glib.h>

#include <optional>

#include "core/bridge/request_decoding.h"
#include "core/bridge/runtime_transport.h"

namespace ruvo::bridge {

namespace {

constexpr const char* kAllowMethods = "GET, POST, HEAD, OPTIONS";
constexpr const char* kAllowHeaders =
    "Content-Type, x-quarn-client-id, x-quarn-window-name, x-quarn-chunk-id, x-quarn-chunk-index, x-quarn-chunk-total";
constexpr const char* kExposeHeaders = "Content-Type, Content-Length";
constexpr const char* kMaxAge = "600";

bool isShellOrigin(std::string_view origin) {
    return origin.size() >= 6 && g_ascii_strncasecmp(origin.data(), "quarn:", 6) == 0;
}

// Adds the CORS headers at the moment the answer starts, so that they are there whichever
// handler answers and however it orders its header and status calls.
class CorsWriter : public http::ResponseWriter {
public:
    CorsWriter(http::ResponseWriter& inner, std::string origin) : inner_(inner), origin_(std::move(origin)) {}

    http::Headers& headers() override { return inner_.headers(); }
    void setStatus(int status) override {
        apply();
        inner_.setStatus(status);
    }
    Status write(std::string_view bytes) override {
        apply();
        return inner_.write(bytes);
    }
    Status writeOwned(std::string bytes) override {
        apply();
        return inner_.writeOwned(std::move(bytes));
    }
    [[nodiscard]] bool statusSet() const override { return inner_.statusSet(); }
    // A later answer gets the headers as well: it goes through a writer like this one.
    http::Later defer() override {
        http::Later inner = inner_.defer();
        // An empty answer leaves deferred_ false, so a handler that must answer before it returns
        // still gets its headers from this writer.
        if (!inner) return {};
        // The response is the later answer's from now on, which may already be writing it.
        deferred_ = true;
        // The origin is copied because this writer lives on the guard's stack and may be gone when
        // the later answer runs.
        return [inner = std::move(inner), origin = origin_](http::Answer answer) {
            inner([answer = std::move(answer), origin](http::ResponseWriter& w) {
                CorsWriter cors(w, origin);
                answer(cors);
            });
        };
    }

    // For a handler that answered nothing: the caller's fallback answer carries them too.
    void apply() {
        // Each test ends the call: the headers are already there, the response belongs to a later
        // answer, or the status is fixed and headers would come too late. Repeated calls therefore
        // add nothing.
        if (applied_ || deferred_ || inner_.statusSet()) return;
        setCorsHeaders(inner_.headers(), origin_);
        applied_ = true;
    }

private:
    http::ResponseWriter& inner_;
    std::string origin_;
    bool applied_ = false;
    bool deferred_ = false;
};

// pageTrusted is false whenever the lookup gave nothing, so the extra reason is also logged for an
// id that names no open window.
void refuse(http::ResponseWriter& w, const std::optional<std::string>& origin, uint32_t windowId, bool pageTrusted,
            log::Logger& log) {
    log::Attrs attrs{{"origin", log::PageText{origin.value_or(std::string())}},
                     {"window", static_cast<uint64_t>(windowId)}};
    // The sender may be the window's own origin, framed by a page that is not.
    if (!pageTrusted) attrs.push_back({"reason", "the window's top-level page is not the server's"});
    log.warn("Refused bridge request from foreign origin", attrs);
    // A length set earlier would not fit the text written below.
    w.headers().remove("Content-Length");
    w.headers().set("Content-Type", "text/plain; charset=utf-8");
    w.headers().set("X-Content-Type-Options", "nosniff");
    w.setStatus(403);
    (void)w.write(origin ? "quarn: request from origin '" + *origin + "' refused"
                         : std::string("quarn: request without an origin refused"));
}

}  // namespace

void setCorsHeaders(http::Headers& headers, const std::string& origin) {
    headers.set("Access-Control-Allow-Origin", origin);
    // The answer depends on the sender, so a cache must not hand it to another origin. This
    // replaces any Vary value set before.
    headers.set("Vary", "Origin");
    headers.set("Access-Control-Expose-Headers", kExposeHeaders);
}

bool fromWindowOrigin(std::string_view origin, std::string_view windowOrigin) {
    return !windowOrigin.empty() && sameOrigin(origin, windowOrigin);
}

bool mayUseBridge(const std::optional<std::string>& origin, std::string_view windowOrigin) {
    if (!origin) return false;
    return isShellOrigin(*origin) || (!windowOrigin.empty() && sameOrigin(*origin, windowOrigin));
}

bool mayUseWindowBridge(const std::optional<std::string>& origin, const std::optional<std::string>& windowOrigin) {
    // Nothing from the lookup refuses even the shell's scheme, while an empty string still lets
    // the shell through.
    return windowOrigin && mayUseBridge(origin, *windowOrigin);
}

http::Middleware originGuard(WindowOriginLookup originOf, log::Logger* log) {
    // Every handler keeps this by reference, so the logger must outlive the chain.
    log::Logger& out = log != nullptr ? *log : log::layer();
    return [originOf = std::move(originOf), &out](http::Handler next) {
        return http::Handler([originOf, &out, next = std::move(next)](http::Request& req, http::ResponseWriter& w) {
            // Stays 0 when the header is missing or does not parse; the lookup is asked about 0
            // like any other id.
            uint32_t windowId = 0;
            if (const std::string* header = req.headers.find("x-quarn-window-id")) {
                if (auto id = parseWindowId(*header); id.ok()) windowId = *id;
            }
            const std::optional<std::string> origin = req.headers.get("Origin");
            // Without a lookup function the window's origin is an empty string, not nothing, so
            // only shell senders are accepted.
            const std::optional<std::string> windowOrigin = originOf ? originOf(windowId) : std::string();
            if (mayUseWindowBridge(origin, windowOrigin)) {
                const bool fromWindow = fromWindowOrigin(*origin, *windowOrigin);
                // An OPTIONS request without Access-Control-Request-Method is no preflight and
                // goes on to the handlers.
                if (req.method == "OPTIONS" && req.headers.has("Access-Control-Request-Method")) {
                    // Echo the sender's own serialisation: the engine compares it byte for byte.
                    setCorsHeaders(w.headers(), *origin);
                    w.headers().set("Access-Control-Allow-Methods", kAllowMethods);
                    w.headers().set("Access-Control-Allow-Headers", kAllowHeaders);
                    w.headers().set("Access-Control-Max-Age", kMaxAge);
                    w.setStatus(204);
                    return;
                }
                if (!fromWindow) {
                    next(req, w);
                    return;
                }
                CorsWriter cors(w, *origin);
                next(req, cors);
                cors.apply();
                return;
            }
            if (req.path == kRuntimePath) {
                refuse(w, origin, windowId, windowOrigin.has_value(), out);
                return;
            }
            next(req, w);
        });
    };
}

}  // namespace ruvo::bridge
