// Tells the control messages of a window's top-level page from those of the frames inside it.
//
// The engine hands every frame the same "external" message handler and reports a message
// without saying which frame posted it. A frame from another origin inside the server's page
// could then post "quarn:drag", a resize or an early ready signal as if it were the page. So the
// window's top frame, and only it, gets a user script at document start, before any page
// script, that makes its handler add a secret seal to every message; the window acts only on
// sealed messages. The handler in the default script world and its plain postMessage stay as
// the page knows them, so the page's runtime library and the CoreScript need no change.
//
// The seal never becomes a value a page script can reach: it lives in the closure of the
// wrapper, which calls the original postMessage through functions taken before the page ran,
// and a frame from another origin cannot reach the top page's objects at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruvo {

class MessageSeal {
public:
    // A fresh random seal, for one window.
    MessageSeal();
    // A given seal (tests).
    explicit MessageSeal(std::string seal) : seal_(std::move(seal)) {}

    // The user script for the top frame: its "external" handler seals what it posts.
    [[nodiscard]] std::string topFrameScript() const;
    // The message without its seal; nothing for a message that does not carry it.
    [[nodiscard]] std::optional<std::string> open(std::string_view posted) const;

private:
    std::string seal_;
};

}  // namespace ruvo
