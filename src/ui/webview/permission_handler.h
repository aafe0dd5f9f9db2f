// The web view's answer to permission requests: camera and microphone requests of the window's
// own origin are decided by the window's permission settings; everything else is left to the
// engine, which refuses user-media requests nobody answered.
#pragma once

#include <webkit/webkit.h>

#include <functional>

#include "core/window/permission_policy.h"

namespace ruvo::webview {

// GUI thread. Connects the handler to the view's "permission-request" signal; `decide` answers
// a request as the window's permission policy does, on the page the window committed to last.
void connectPermissionHandler(WebKitWebView* view, std::function<PermissionAnswer(const PermissionQuery&)> decide);

}  // namespace ruvo::webview
