// The web view's answer to permission requests: camera and microphone requests of the window's
// own origin are decided by the window's permission settings; everything else is left to the
// engine, which refuses user-media requests nobody answered.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <string>

namespace ruvo::webview {

// GUI thread. Connects the handler to the view's "permission-request" signal. The settings are
// copied and live as long as the connection; `windowOrigin` answers the window's own origin at
// the time of a request (the server's origin, followed through a same-host redirect).
void connectPermissionHandler(WebKitWebView* view, std::map<std::string, std::string> permissions,
                              std::function<std::string()> windowOrigin);

}  // namespace ruvo::webview
