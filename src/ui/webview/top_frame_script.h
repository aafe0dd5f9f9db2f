// The user script that only the top frame of each document gets (the window's message seal).
//
// It is replaced for every top-level load, so each document runs the one that was current when
// the load started; the manager keeps the script it holds as object data, to take it out again.
#pragma once

#include <webkit/webkit.h>

#include <string>

namespace ruvo::webview {

// Adds `source` as the manager's top-frame script, at document start, in place of the one it had.
// GUI thread.
void setTopFrameScript(WebKitUserContentManager* manager, const std::string& source);

}  // namespace ruvo::webview
