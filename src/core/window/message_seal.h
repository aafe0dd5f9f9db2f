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
//
// Every top-level document gets a seal of its own. The window shows foreign pages too (a link
// the server's page followed), and those get the script like any other; with one seal for the
// window's life, a foreign document would hold the seal the server's next page uses, and its
// messages, still on their way when the server's page commits (the engine runs the old page in
// another process), would be taken as that page's. So a new seal is drawn when a top-level load
// starts, before its document exists, and only the seal of the committed document opens
// messages. GUI thread only, where the engine reports loads and messages in order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo {

class MessageSeal {
public:
    // Draws a seal: 128 random bits as hex.
    using Draw = std::function<std::string()>;

    // Random seals, for one window.
    MessageSeal();
    // A given sequence of seals (tests).
    explicit MessageSeal(Draw draw);
    // One given seal (tests).
    explicit MessageSeal(std::string seal);

    // The user script for the top frame of the next document: its "external" handler seals what
    // it posts with that document's seal.
    [[nodiscard]] std::string topFrameScript() const;
    // A top-level load started: draws the seal of the document it may commit and answers the
    // script that gives it to that document.
    [[nodiscard]] std::string loadStarted();
    // The top-level load committed: from now on only its document's seal opens messages.
    void committed();
    // The message without its seal; nothing for a message that does not carry the seal of the
    // document shown.
    [[nodiscard]] std::optional<std::string> open(std::string_view posted) const;

private:
    Draw draw_;
    std::string next_;   // the seal the next document gets
    std::string shown_;  // the seal of the document shown
};

}  // namespace ruvo
