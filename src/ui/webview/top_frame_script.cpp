#include "ui/webview/top_frame_script.h"

#include "core/tasks/gui_thread.h"

namespace ruvo::webview {

namespace {

constexpr const char* kTopFrameScriptKey = "ruvo-top-frame-script";

void unrefScript(gpointer script) {
    webkit_user_script_unref(static_cast<WebKitUserScript*>(script));
}

}  // namespace

void setTopFrameScript(WebKitUserContentManager* manager, const std::string& source) {
    assertGuiThread();
    auto* old = static_cast<WebKitUserScript*>(g_object_get_data(G_OBJECT(manager), kTopFrameScriptKey));
    if (old != nullptr) webkit_user_content_manager_remove_script(manager, old);
    // The top frame only: frames inside the page must not get what it sets up.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    // The manager's data holds the reference from here on, and drops the old one.
    g_object_set_data_full(G_OBJECT(manager), kTopFrameScriptKey, script, unrefScript);
}

}  // namespace ruvo::webview
