// The requests on the shell's scheme that the engine has handed us and that have not been
// answered yet. GUI thread only.
//
// A request is answered exactly once: by its serving task's answer, or, when the shell ends
// first, by finishAllOpen on the GUI thread before the main loop is gone. Whichever comes second
// finds the request no longer open and leaves it alone.
#pragma once

#include <webkit/webkit.h>

namespace ruvo::webview {

// Records a request as open; keeps a reference to it until it is answered.
void rememberOpen(WebKitURISchemeRequest* request);
// True, once, for an open request: the caller answers it now.
bool takeOpen(WebKitURISchemeRequest* request);
// Fails every open request with `message` and forgets it. Answers how many there were.
size_t finishAllOpen(const char* message);

}  // namespace ruvo::webview
