#include "ui/webview/permission_handler.h"

#include "core/app/gui_thread.h"
#include "core/tasks/tasks.h"
#include "core/window/permission_policy.h"

namespace ruvo::webview {

namespace {

struct PermissionSettings {
    std::map<std::string, std::string> permissions;
    std::function<std::string()> origin;
};

gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    const auto* settings = static_cast<const PermissionSettings*>(data);
    PermissionQuery query;
    query.userMedia = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request);
    if (query.userMedia) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        query.audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
        query.video = webkit_user_media_permission_is_for_video_device(media) != FALSE;
    }
    const char* uri = webkit_web_view_get_uri(view);
    query.pageUri = uri == nullptr ? "" : uri;
    // Entered from the engine's C code: nothing may unwind out of here.
    PermissionAnswer answer = PermissionAnswer::NotHandled;
    inCallback([&] { answer = decidePermission(query, settings->origin(), settings->permissions); });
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

void connectPermissionHandler(WebKitWebView* view, std::map<std::string, std::string> permissions,
                              std::function<std::string()> windowOrigin) {
    auto* settings = new PermissionSettings{std::move(permissions), std::move(windowOrigin)};
    g_signal_connect_data(
        view, "permission-request", G_CALLBACK(onPermissionRequest), settings,
        [](gpointer p, GClosure*) { delete static_cast<PermissionSettings*>(p); }, GConnectFlags{});
}

}  // namespace ruvo::webview
