// What a window does when it cannot show the server's page.
//
// Left to itself the engine shows a blank page for a failed load, which tells a user nothing:
// the server not running, a laptop away from the network the server is on, or a certificate the
// system does not trust all look the same. So the window shows a built-in page instead that
// says, in plain words, which server address failed and why, with a button that loads the
// server's page again. The page is loaded as plain HTML without an origin of its own, so it has
// no bridge and sends no control messages; a certificate the engine refused is never bypassed.
//
// An unreachable server is tried again by itself: at once when the network changes, and
// otherwise after a pause that grows from 2 s to 60 s. A load of the server's page that succeeds
// brings the pause back to its start.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/log/log.h"

namespace ruvo {

enum class LoadFailure {
    Unreachable,           // no answer: no route, no name, no listener that answers, a timeout
    Refused,               // the host said no: nothing listens on the port
    UntrustedCertificate,  // the engine refused the server's certificate
    Crashed,               // the page's web process kept dying
    Other,                 // the engine could not load it for another reason
};

// The engine's error for a failed main-frame load, by its GLib domain and code: the cause to
// show, or nothing for a load that was only cancelled or replaced by another one.
std::optional<LoadFailure> classifyLoadError(std::string_view domain, int code);

// The words for a cause, as in "The server at X cannot be reached."
std::string_view loadFailureWords(LoadFailure cause);

// The built-in page for a failed server page at `serverUrl`. Its button loads `serverUrl`.
std::string loadFailurePage(std::string_view serverUrl, LoadFailure cause);

// The pause before each automatic retry of an unreachable server.
class RetryPause {
public:
    static constexpr std::chrono::milliseconds kFirst{2000};
    static constexpr std::chrono::milliseconds kLongest{60000};

    // The pause before the next retry; each call doubles the one after, up to the longest.
    std::chrono::milliseconds next();
    // The server's page loaded: the next failure starts from the first pause again.
    void reset() { next_ = kFirst; }

private:
    std::chrono::milliseconds next_ = kFirst;
};

// Whether a failure of this kind is tried again by itself. A refused certificate is not: only
// the user's trust store can change that, and the page's button is there for it.
bool retriesByItself(LoadFailure cause);

// When a window loads the server's page again by itself after a failed load.
class ServerRetry {
public:
    struct Plan {
        std::chrono::milliseconds pause;
        unsigned ticket;  // hand it to due() when the pause is over
    };

    // A load of the server's page failed: the retry to wait for, or nothing for a failure that
    // is not tried again by itself.
    std::optional<Plan> failed(LoadFailure cause);
    // Whether the retry planned with `ticket` is still to be made.
    [[nodiscard]] bool due(unsigned ticket) const { return waiting_ && ticket == ticket_; }
    // The server's page is being loaded again (a retry, the page's button): no retry waits now.
    void cancel();
    // The server's page loaded: the next failure starts from the first pause again.
    void succeeded() { pause_.reset(); }
    // The network changed: whether to load the page now rather than at the end of the pause.
    [[nodiscard]] bool retryOnNetworkChange() const { return waiting_; }

private:
    RetryPause pause_;
    unsigned ticket_ = 0;
    bool waiting_ = false;
};

// Logs one failed load (error level) with the engine's own words and, for a retry, its pause.
void logLoadFailure(log::Logger& log, std::string_view windowName, std::string_view url, LoadFailure cause,
                    std::string_view engineMessage, std::optional<std::chrono::milliseconds> retryIn);

}  // namespace ruvo
