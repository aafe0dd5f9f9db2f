/*
 * Forwards a window's calls to the one Application behind app_, adding work of its own only where
 * it builds a bridge event or the core script.
 */
#include "core/application/application_window_host.h"

#include <memory>
#include <utility>

#include "core/application/application.h"
#include "core/bridge/core_script.h"
#include "core/bridge/event_bus.h"

namespace ruvo::application {

// Must not be called on the GUI thread before the first activation: activation is reported on that
// thread, so the wait would never end.
void ApplicationWindowHost::waitForActivation() {
    app_.waitForActivation();
}

void ApplicationWindowHost::postWindowEvent(uint32_t windowId, uint32_t eventId) {
    app_.postWindowEvent(windowId, eventId);
}

bool ApplicationWindowHost::postWindowMessage(uint32_t windowId, std::string message) {
    // A full queue drops the message; the application has already warned about it.
    return app_.postWindowMessage(windowId, std::move(message));
}

// The answer is discarded because this interface returns nothing, so a caller cannot tell that a
// key event was dropped.
void ApplicationWindowHost::postKeyEvent(uint32_t windowId, std::string accelerator) {
    (void)app_.postKeyEvent(windowId, std::move(accelerator));
}

void ApplicationWindowHost::nativeWindowBuilt(uint32_t windowId) {
    app_.nativeWindowBuilt(windowId);
}

void ApplicationWindowHost::nativeWindowDestroyed(uint32_t windowId) {
    app_.nativeWindowDestroyed(windowId);
}

void ApplicationWindowHost::forgetWindow(uint32_t windowId) {
    app_.forgetWindow(windowId);
}

// The reference points into the application's own settings, so it must not outlive the
// application.
const KeyBindingMap& ApplicationWindowHost::keyBindings() {
    return app_.keyBindings();
}

void ApplicationWindowHost::emitEvent(std::string name, std::string sender) {
    auto event = std::make_shared<bridge::BridgeEvent>();
    event->name = std::move(name);
    event->sender = std::move(sender);
    app_.eventBus().emit(event);
}

// The three flags are passed by position and are all bool, so swapping two would still compile.
std::string ApplicationWindowHost::coreScript(bool enableFileDrop, bool frameless, bool resizable) {
    return bridge::buildCoreScript({json::Json::object(), enableFileDrop, frameless, resizable});
}

void ApplicationWindowHost::openInBrowser(std::string url) {
    app_.openInBrowser(std::move(url));
}

}  // namespace ruvo::application
