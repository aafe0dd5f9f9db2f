#include "ui/webview/permission_handler.h"

#include "core/tasks/gui_thread.h"
#include "core/tasks/tasks.h"

namespace ruvo::webview {

namespace {

using Decide = std::function<PermissionAnswer(const PermissionQuery&)>;

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    const auto& decide = *static_cast<const Decide*>(data);
    PermissionQuery query;
    query.userMedia = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request);
    if (query.userMedia) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        query.audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
        query.video = webkit_user_media_permission_is_for_video_device(media) != FALSE;
    }
    // No page address here: the web view's current one may name a navigation that has only
    // started. The window decides on the page it committed to last.
    // Entered from the engine's C code: nothing may unwind out of here.
    PermissionAnswer answer = PermissionAnswer::NotHandled;
    inCallback([&] { answer = decide(query); });
    switch (answer) {
        case PermissionAnswer::NotHandled:
            return FALSE;
        case PermissionAnswer::Allow:
            webkit_permission_request_allow(request);
            return TRUE;
        case PermissionAnswer::Deny:
            webkit_permission_request_deny(request);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

void connectPermissionHandler(WebKitWebView* view, std::function<PermissionAnswer(const PermissionQuery&)> decide) {
    // GLib owns the copy from here on, hence the raw new and delete.
    g_signal_connect_data(
        view, "permission-request", G_CALLBACK(onPermissionRequest), new Decide(std::move(decide)),
        [](gpointer p, GClosure*) { delete static_cast<Decide*>(p); }, GConnectFlags{});
}

}  // namespace ruvo::webview
