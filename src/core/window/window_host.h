// What a window needs of the application that owns it: the queues its events, messages and keys
// go to, the start-up and shutdown bookkeeping, and the two page-facing pieces that live above
// the window layer (the page's half of the bridge and the event bus). The application
// implements it; unit tests record what the window asked.
#pragma once

#include <cstdint>
#include <string>

#include "core/window/key_bindings.h"

namespace ruvo {

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // Blocks until the application has been activated (a window is built only after).
    virtual void waitForActivation() = 0;
    // Queues one window event; it is handled on a task through Window::handleEvent.
    virtual void postWindowEvent(uint32_t windowId, uint32_t eventId) = 0;
    // Queues a control message or a key press for the window; dropped when the queue is full
    // (a message then answers false).
    virtual bool postWindowMessage(uint32_t windowId, std::string message) = 0;
    virtual void postKeyEvent(uint32_t windowId, std::string accelerator) = 0;
    // GUI thread: the native window was built / destroyed.
    virtual void nativeWindowBuilt(uint32_t windowId) = 0;
    virtual void nativeWindowDestroyed(uint32_t windowId) = 0;
    // The window has closed: the application lets go of it.
    virtual void forgetWindow(uint32_t windowId) = 0;
    // The application's own key bindings (GUI thread).
    [[nodiscard]] virtual const KeyBindingMap& keyBindings() = 0;
    // Sends a page's event from the window named `sender` to every listener.
    virtual void emitEvent(std::string name, std::string sender) = 0;
    // The page's half of the bridge, for a page of a window with these flags.
    [[nodiscard]] virtual std::string coreScript(bool enableFileDrop, bool frameless, bool resizable) = 0;
    // Hands an address the page wanted in a new window to the desktop's browser, under the
    // browser opener's rules (http and https only). Returns at once; a refusal is logged.
    virtual void openInBrowser(std::string url) = 0;
};

}  // namespace ruvo
