#include "core/window/load_failure.h"

#include <gio/gio.h>

#include <algorithm>

#include "core/base/glib_ptr.h"

namespace ruvo {

namespace {

// The engine's own error domains, by the names it registers them under.
constexpr std::string_view kNetworkDomain = "WebKitNetworkError";
constexpr std::string_view kPolicyDomain = "WebKitPolicyError";
constexpr int kNetworkCancelled = 302;          // another load replaced this one, or a stop
constexpr int kPolicyInterrupted = 102;         // a policy decision took the load elsewhere
constexpr int kPolicyIgnoredByDecision = 103;   // the shell's own policy said no
constexpr int kPolicyCannotShowMimeType = 100;  // a download, not a page

// Text for the built-in page, escaped by GLib's markup escaper (which also covers quotes, so a
// server address can sit inside an attribute).
std::string escapeHtml(std::string_view text) {
    const GUnique<char> escaped(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
    return escaped.get();
}

// What the page and the log say for each cause, in one place.
struct FailureTexts {
    std::string_view headline;  // the page's title and heading
    std::string_view words;     // "The server at <url>: <words>." and the log's reason
    std::string_view advice;    // the page's second paragraph; empty for none
};

FailureTexts textsFor(LoadFailure cause) {
    switch (cause) {
        case LoadFailure::Unreachable:
            return {"The server cannot be reached", "cannot be reached",
                    "Check that the server is running and that this computer is on a network that reaches it. "
                    "The page is tried again by itself."};
        case LoadFailure::Refused:
            return {"The server refused the connection", "the connection was refused",
                    "The server may not be running, or it may be starting. The page is tried again by itself."};
        case LoadFailure::UntrustedCertificate:
            return {"The server's certificate is not trusted", "its certificate is not trusted",
                    "The connection was not opened and nothing was sent. Add the server's certificate to the "
                    "system's trusted certificates, then load the page again."};
        case LoadFailure::Crashed:
            return {"The page stopped unexpectedly", "the page stopped unexpectedly",
                    "The page's process ended several times in a row, so it was not reloaded again by itself."};
        case LoadFailure::Other:
            break;
    }
    return {"The server's page could not be loaded", "the page could not be loaded", ""};
}

}  // namespace

std::optional<LoadFailure> classifyLoadError(std::string_view domain, int code) {
    if (domain == kNetworkDomain && code == kNetworkCancelled) return std::nullopt;
    if (domain == kPolicyDomain &&
        (code == kPolicyInterrupted || code == kPolicyIgnoredByDecision || code == kPolicyCannotShowMimeType)) {
        return std::nullopt;
    }
    if (domain == g_quark_to_string(G_IO_ERROR)) {
        switch (code) {
            case G_IO_ERROR_CANCELLED:
                return std::nullopt;
            case G_IO_ERROR_CONNECTION_REFUSED:
                return LoadFailure::Refused;
            default:
                return LoadFailure::Unreachable;
        }
    }
    if (domain == g_quark_to_string(G_TLS_ERROR)) return LoadFailure::UntrustedCertificate;
    if (domain == g_quark_to_string(G_RESOLVER_ERROR) || domain == kNetworkDomain) return LoadFailure::Unreachable;
    return LoadFailure::Other;
}

std::string_view loadFailureWords(LoadFailure cause) {
    return textsFor(cause).words;
}

std::string loadFailurePage(std::string_view serverUrl, LoadFailure cause) {
    const std::string url = escapeHtml(serverUrl);
    std::string page =
        "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    page += escapeHtml(textsFor(cause).headline);
    // The colours of the shell's other built-in page: one look for both.
    page +=
        "</title>\n<style>\n"
        "  body { font: 15px/1.5 system-ui, sans-serif; margin: 0; display: flex; min-height: 100vh;\n"
        "         align-items: center; justify-content: center; background: #f4f4f5; color: #27272a; }\n"
        "  main { max-width: 30rem; padding: 2rem; text-align: center; }\n"
        "  h1 { font-size: 1.3rem; margin: 0 0 .5rem; }\n"
        "  code { overflow-wrap: anywhere; }\n"
        "  a.button { display: inline-block; font: inherit; padding: .45rem 1.3rem; border-radius: 6px;\n"
        "             background: #2563eb; color: #fff; text-decoration: none; }\n"
        "  @media (prefers-color-scheme: dark) { body { background: #18181b; color: #e4e4e7; } }\n"
        "</style>\n</head>\n<body>\n<main>\n  <h1>";
    page += escapeHtml(textsFor(cause).headline);
    page += "</h1>\n  <p id=\"cause\">The server at <code>" + url + "</code>: " + escapeHtml(loadFailureWords(cause)) +
            ".</p>\n";
    if (const std::string_view more = textsFor(cause).advice; !more.empty())
        page += "  <p>" + escapeHtml(more) + "</p>\n";
    // A plain link: the page runs no script of its own.
    page += R"(  <p><a class="button" id="again" href=")" + url + R"(">Load the page again</a></p>)" + "\n";
    page += "</main>\n</body>\n</html>\n";
    return page;
}

std::chrono::milliseconds RetryPause::next() {
    const std::chrono::milliseconds now = next_;
    next_ = std::min(next_ * 2, kLongest);
    return now;
}

bool retriesByItself(LoadFailure cause) {
    return cause == LoadFailure::Unreachable || cause == LoadFailure::Refused;
}

std::optional<ServerRetry::Plan> ServerRetry::failed(LoadFailure cause) {
    ++ticket_;
    waiting_ = retriesByItself(cause);
    if (!waiting_) return std::nullopt;
    return Plan{pause_.next(), ticket_};
}

void ServerRetry::cancel() {
    ++ticket_;
    waiting_ = false;
}

void logLoadFailure(log::Logger& log, std::string_view windowName, std::string_view url, LoadFailure cause,
                    std::string_view engineMessage, std::optional<std::chrono::milliseconds> retryIn) {
    log::Attrs attrs{{"url", log::PageText{std::string(url)}}, {"reason", std::string(loadFailureWords(cause))}};
    if (!engineMessage.empty()) attrs.push_back({"error", std::string(engineMessage)});
    if (retryIn) attrs.push_back({"retry_in", std::to_string(retryIn->count() / 1000) + "s"});
    log.error("in window '" + std::string(windowName) + "': the server's page could not be shown", attrs);
}

}  // namespace ruvo
