// The web view of a window, with everything the page needs from the start: the user script
// that makes request bodies travel on the "quarn" scheme, the "external" message handler the
// page's runtime posts control messages to, the settings, and the scheme itself.
#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/glib_ptr.h"
#include "ui/webview/scheme_handler.h"

namespace ruvo::webview {

// A main-frame load the engine could not complete.
struct EngineLoadFailure {
    std::string uri;
    std::string domain;  // the GLib error domain's name; "" for a refused certificate
    int code = 0;
    std::string message;
    bool certificate = false;  // the engine refused the server's certificate
};

// What the web view reports. All run on the GUI thread and must only hand the record on (to a
// bounded queue): the work itself belongs on a task.
struct WebViewCallbacks {
    // A message the page posted through window.webkit.messageHandlers.external.
    std::function<void(uint32_t windowId, std::string message)> onScriptMessage;
    // A load step, as the engine's WebKitLoadEvent (started, redirected, committed, finished).
    std::function<void(uint32_t windowId, int loadEvent)> onLoadChanged;
    // The engine's web process behind the page ended, with the engine's reason.
    std::function<void(uint32_t windowId, WebKitWebProcessTerminationReason reason)> onWebProcessTerminated;
    // A main-frame load failed; answers whether the window shows its own page for it (else the
    // engine's default, a blank page, stays).
    std::function<bool(uint32_t windowId, const EngineLoadFailure& failure)> onLoadFailed;
    // The page asked for a new window showing `uri` (a link with a target, window.open). No
    // window is ever created for it.
    std::function<void(uint32_t windowId, std::string uri)> onNewWindow;
    // A history key the top page's own handlers left alone (they did not prevent its default),
    // as an accelerator ("Alt+LEFT").
    std::function<void(uint32_t windowId, std::string accelerator)> onKeyLeftByPage;
};

// GPU policy 2 turns hardware acceleration off; every other value leaves it always on.
inline constexpr int kGpuPolicyNever = 2;

// Builds the web view for a window. GUI thread. The view uses the engine's default network
// session, which the first call sets up (network_session.h): cookies and storage persist like a
// browser's, and downloads land where a browser puts them. The first call also registers the
// "quarn" scheme on the view's context through `schemes`. `topFrameScript` runs at the start of
// every top-level document, before the page's own scripts (the window's message seal).
GRef<WebKitWebView> buildWebView(uint32_t windowId, int gpuPolicy, WebViewCallbacks callbacks, SchemeServer& schemes,
                                 const std::string& topFrameScript);

// The window id a web view was built for (0 for a view that is not ours).
uint32_t windowIdOf(WebKitWebView* view);

}  // namespace ruvo::webview
