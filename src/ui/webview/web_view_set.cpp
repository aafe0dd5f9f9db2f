#include "ui/webview/web_view_set.h"

#include <memory>
#include <string>
#include <utility>

#include "core/log/log.h"
#include "core/startup/env_lookup.h"
#include "core/tasks/gui_thread.h"
#include "core/tasks/tasks.h"
#include "resources/resources.h"
#include "ui/webview/network_session.h"
#include "ui/webview/top_frame_script.h"

namespace ruvo::webview {

namespace {

constexpr const char* kWindowIdKey = "windowid";
constexpr const char* kWebViewKey = "webview";
constexpr const char* kMessageHandler = "external";
constexpr const char* kMockCaptureVariable = "RUVO_TEST_MOCK_CAPTURE_DEVICES";

// Whether the page took a history key can only be seen inside the page: the engine reports arrow
// keys as handled whatever the page did, so that the toolkit does not move the focus with them.
// This observer runs in a script world of its own, which the page's scripts cannot see or reach,
// and only in the top frame. It looks at a key once the event has been dispatched to every
// listener, so a page that prevents the key's default, from any listener, keeps the key; events
// a script made up (not trusted) are never taken for the person's.
constexpr const char* kHistoryWorld = "ruvo-history";
constexpr const char* kHistoryHandler = "history";
constexpr const char* kHistoryKeysScript = R"JS(
addEventListener("keydown", (e) => {
  if (!e.isTrusted || !e.altKey || e.ctrlKey || e.shiftKey || e.metaKey) return;
  if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
  setTimeout(() => {
    if (!e.defaultPrevented)
      window.webkit.messageHandlers.history.postMessage(e.key === "ArrowLeft" ? "Alt+LEFT" : "Alt+RIGHT");
  }, 0);
}, true);
)JS";

struct UserScriptDeleter {
    void operator()(WebKitUserScript* s) const { webkit_user_script_unref(s); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptDeleter>;

void setWindowId(gpointer object, uint32_t windowId) {
    g_object_set_data(G_OBJECT(object), kWindowIdKey, GUINT_TO_POINTER(windowId));
}

uint32_t windowIdFrom(gpointer object) {
    return GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(object), kWindowIdKey));
}

// Connects `handler` with a heap copy of `fn` as its data, freed when the handler goes. GLib owns
// the copy from here on, hence the raw new and delete.
template <class F>
void connectOwned(gpointer instance, const char* signal, GCallback handler, F fn) {
    g_signal_connect_data(
        instance, signal, handler, new F(std::move(fn)), [](gpointer data, GClosure*) { delete static_cast<F*>(data); },
        GConnectFlags{});
}

using ScriptMessageFn = std::function<void(uint32_t, std::string)>;
using LoadChangedFn = std::function<void(uint32_t, int)>;
using TerminatedFn = std::function<void(uint32_t, WebKitWebProcessTerminationReason)>;
using LoadFailedFn = std::function<bool(uint32_t, const EngineLoadFailure&)>;
using NewWindowFn = std::function<void(uint32_t, std::string)>;
using KeyLeftFn = std::function<void(uint32_t, std::string)>;

// Signal handlers are entered from the engine's C code, so nothing may unwind out of them: a
// failure becomes the panic report, as on a task.
void onScriptMessage(WebKitUserContentManager* manager, JSCValue* value, gpointer data) {
    auto& fn = *static_cast<ScriptMessageFn*>(data);
    if (!fn) return;
    inCallback([&] {
        GUnique<char> text(jsc_value_to_string(value));
        fn(windowIdFrom(manager), text ? text.get() : "");
    });
}

void onHistoryKey(WebKitUserContentManager* manager, JSCValue* value, gpointer data) {
    auto& fn = *static_cast<KeyLeftFn*>(data);
    if (!fn) return;
    inCallback([&] {
        GUnique<char> text(jsc_value_to_string(value));
        fn(windowIdFrom(manager), text ? text.get() : "");
    });
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto& fn = *static_cast<LoadChangedFn*>(data);
    if (fn) inCallback([&] { fn(windowIdFrom(view), static_cast<int>(event)); });
}

void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& fn = *static_cast<TerminatedFn*>(data);
    if (fn) inCallback([&] { fn(windowIdFrom(view), reason); });
}

gboolean onLoadFailed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error, gpointer data) {
    auto& fn = *static_cast<LoadFailedFn*>(data);
    bool handled = false;
    if (fn) {
        inCallback([&] {
            EngineLoadFailure failure;
            failure.uri = uri != nullptr ? uri : "";
            if (error != nullptr) {
                failure.domain = g_quark_to_string(error->domain);
                failure.code = error->code;
                failure.message = error->message != nullptr ? error->message : "";
            }
            handled = fn(windowIdFrom(view), failure);
        });
    }
    return handled ? TRUE : FALSE;
}

// The engine asks for a web view to show a new window in; answering none creates no window. The
// address is handed on so that the person still gets the page they clicked for.
GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
    auto& fn = *static_cast<NewWindowFn*>(data);
    if (fn) {
        inCallback([&] {
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
            fn(windowIdFrom(view), uri != nullptr ? uri : "");
        });
    }
    return nullptr;
}

std::string certificateProblems(GTlsCertificateFlags flags) {
    static constexpr std::pair<GTlsCertificateFlags, const char*> kNames[] = {
        {G_TLS_CERTIFICATE_UNKNOWN_CA, "unknown issuer"},
        {G_TLS_CERTIFICATE_BAD_IDENTITY, "wrong host"},
        {G_TLS_CERTIFICATE_NOT_ACTIVATED, "not yet valid"},
        {G_TLS_CERTIFICATE_EXPIRED, "expired"},
        {G_TLS_CERTIFICATE_REVOKED, "revoked"},
        {G_TLS_CERTIFICATE_INSECURE, "insecure"},
        {G_TLS_CERTIFICATE_GENERIC_ERROR, "invalid"},
    };
    std::string out;
    for (const auto& [flag, name] : kNames) {
        if ((flags & flag) == 0) continue;
        out += out.empty() ? "certificate: " : ", ";
        out += name;
    }
    return out;
}

// Handled here, so that the engine never reports it again as a plain failure; the certificate is
// never allowed for the host, whatever the window shows.
gboolean onTlsFailed(WebKitWebView* view, const char* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                     gpointer data) {
    auto& fn = *static_cast<LoadFailedFn*>(data);
    bool handled = false;
    if (fn) {
        inCallback([&] {
            EngineLoadFailure failure;
            failure.uri = uri != nullptr ? uri : "";
            failure.certificate = true;
            failure.code = static_cast<int>(flags);
            failure.message = certificateProblems(flags);
            handled = fn(windowIdFrom(view), failure);
        });
    }
    return handled ? TRUE : FALSE;
}

GRef<WebKitUserContentManager> buildContentManager(uint32_t windowId, ScriptMessageFn onMessage, KeyLeftFn onKeyLeft,
                                                   const std::string& topFrameScript) {
    auto manager = adoptGRef(webkit_user_content_manager_new());
    setWindowId(manager.get(), windowId);

    // The request-body script: Blob and FormData bodies to quarn: are turned into bytes before
    // the engine sees them, because the engine crashes reading such bodies of a scheme request.
    // Every frame, before any page script, every origin.
    const std::string source(resources::request_body_js);
    UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager.get(), script.get());
    setTopFrameScript(manager.get(), topFrameScript);

    UserScriptPtr history(webkit_user_script_new_for_world(kHistoryKeysScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kHistoryWorld,
                                                           nullptr, nullptr));
    webkit_user_content_manager_add_script(manager.get(), history.get());
    connectOwned(manager.get(), "script-message-received::history", G_CALLBACK(onHistoryKey), std::move(onKeyLeft));
    webkit_user_content_manager_register_script_message_handler(manager.get(), kHistoryHandler, kHistoryWorld);

    // Connected before registering, so no message can arrive unheard.
    connectOwned(manager.get(), "script-message-received::external", G_CALLBACK(onScriptMessage), std::move(onMessage));
    if (!webkit_user_content_manager_register_script_message_handler(manager.get(), kMessageHandler, nullptr)) {
        log::layer().error("unable to register the script message handler", {{"name", std::string(kMessageHandler)}});
    }
    return manager;
}

}  // namespace

GRef<WebKitWebView> buildWebView(uint32_t windowId, int gpuPolicy, WebViewCallbacks callbacks, SchemeServer& schemes,
                                 const std::string& topFrameScript) {
    auto manager = buildContentManager(windowId, std::move(callbacks.onScriptMessage),
                                       std::move(callbacks.onKeyLeftByPage), topFrameScript);

    auto settings = adoptGRef(webkit_settings_new());
    webkit_settings_set_hardware_acceleration_policy(settings.get(), gpuPolicy == kGpuPolicyNever
                                                                         ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                                         : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    // The engine's stand-in camera and microphone, for tests of the permission handler on
    // machines without devices. Nothing in the shell sets this variable; a test does.
    if (!startup::processEnv()(kMockCaptureVariable).empty()) {
        webkit_settings_set_enable_mock_capture_devices(settings.get(), TRUE);
    }

    // Only the content manager is given, so the view joins the engine's default network
    // session, whose cookies are kept on disk from here on: a sign-in survives a restart.
    setUpDefaultNetworkSession();
    auto view = GRef<WebKitWebView>::refSink(
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager.get(), nullptr)));
    webkit_web_view_set_settings(view.get(), settings.get());
    // The manager lives as long as the view holds it; a plain pointer back avoids a cycle.
    g_object_set_data(G_OBJECT(manager.get()), kWebViewKey, view.get());
    setWindowId(view.get(), windowId);

    connectOwned(view.get(), "load-changed", G_CALLBACK(onLoadChanged), std::move(callbacks.onLoadChanged));
    connectOwned(view.get(), "web-process-terminated", G_CALLBACK(onWebProcessTerminated),
                 std::move(callbacks.onWebProcessTerminated));
    connectOwned(view.get(), "load-failed-with-tls-errors", G_CALLBACK(onTlsFailed), callbacks.onLoadFailed);
    connectOwned(view.get(), "load-failed", G_CALLBACK(onLoadFailed), std::move(callbacks.onLoadFailed));
    connectOwned(view.get(), "create", G_CALLBACK(onCreate), std::move(callbacks.onNewWindow));

    schemes.registerScheme(webkit_web_view_get_context(view.get()));
    return view;
}

uint32_t windowIdOf(WebKitWebView* view) {
    return view != nullptr ? windowIdFrom(view) : 0;
}

}  // namespace ruvo::webview
