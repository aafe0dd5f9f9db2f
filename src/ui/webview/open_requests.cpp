#include "ui/webview/open_requests.h"

#include <map>

#include "core/base/glib_ptr.h"
#include "core/tasks/gui_thread.h"

namespace ruvo::webview {

namespace {

// Keyed by the request; the reference keeps the key from being reused by another request.
std::map<WebKitURISchemeRequest*, GRef<WebKitURISchemeRequest>>& openRequests() {
    // Never destroyed: engine objects must not be released by static destructors at exit.
    static auto* open = new std::map<WebKitURISchemeRequest*, GRef<WebKitURISchemeRequest>>;
    return *open;
}

}  // namespace

void rememberOpen(WebKitURISchemeRequest* request) {
    assertGuiThread();
    openRequests().emplace(request, GRef<WebKitURISchemeRequest>::retain(request));
}

bool takeOpen(WebKitURISchemeRequest* request) {
    assertGuiThread();
    return openRequests().erase(request) != 0;
}

size_t finishAllOpen(const char* message) {
    assertGuiThread();
    std::map<WebKitURISchemeRequest*, GRef<WebKitURISchemeRequest>> open;
    open.swap(openRequests());
    for (auto& [request, ref] : open) {
        GErrorHolder error;
        *error.out() = g_error_new_literal(g_quark_from_static_string("quarn-webview-assetserver"), 503, message);
        webkit_uri_scheme_request_finish_error(request, error.get());
    }
    return open.size();
}

}  // namespace ruvo::webview
