// The floor that the shell is measured against: a GTK 4 window holding one web view that opens
// the same page and answers the same "quarn" scheme, registered the same way (secure and
// CORS-enabled), on the GUI thread and from memory at once. No bridge, no tasks, no pipe.
//
//     bare_view [--message-handler] URL
//
// --message-handler also registers the page's message handler "external", as the shell must, and
// reads each message as text. The engine turns every message into a script value in this
// process, so the first one (the runtime library's ready message) builds a script VM here: this
// shows how much of the shell's cost is that VM rather than the shell's own.
//
// What it answers, by path:
//   /quarn/runtime.js   the runtime library the shell serves (so the page is the same page);
//   /quarn/runtime      reads the whole request body, then answers
//                       - a chunk that is not the last one: 200 and no body;
//                       - the last chunk of a chunked body: 200 "{}" (what a stored value gets);
//                       - a Get of "bench-large-64" or "bench-large": the 64 MB or 3 MiB value
//                         the page stored, built once in memory;
//                       - anything else: 200 "file" as text, a fixed small answer;
//   OPTIONS             the CORS preflight answer the shell gives;
//   anything else       404.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "resources/resources.h"

namespace {

constexpr size_t kLarge = 3 * 1024 * 1024;
constexpr size_t kHuge = 64'000'000;

// The value the page stores and reads back: "0123456789abcdef" repeated.
GBytes* patternBytes(size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() < size) text += "0123456789abcdef";
    text.resize(size);
    auto* heap = new std::string(std::move(text));  // freed with the GBytes
    return g_bytes_new_with_free_func(
        heap->data(), heap->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
}

// Built on first use, so that neither costs start-up time or memory before it is asked for.
GBytes* large() {
    static GBytes* bytes = patternBytes(kLarge);
    return bytes;
}
GBytes* huge() {
    static GBytes* bytes = patternBytes(kHuge);
    return bytes;
}
GBytes* g_runtime = nullptr;

std::string readAll(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return body;
    char buffer[65536];
    for (;;) {
        gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.append(buffer, static_cast<size_t>(n));
    }
    g_object_unref(stream);
    return body;
}

void answer(WebKitURISchemeRequest* request, guint status, const char* type, GBytes* body, const char* origin,
            bool preflight = false) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, status, soup_status_get_phrase(status));
    if (type != nullptr) webkit_uri_scheme_response_set_content_type(response, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (type != nullptr) soup_message_headers_append(headers, "Content-Type", type);
    if (origin != nullptr) {
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
        soup_message_headers_append(headers, "Vary", "Origin");
        soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Content-Type, Content-Length");
    }
    if (preflight) {
        soup_message_headers_append(headers, "Access-Control-Allow-Methods", "GET, POST, HEAD, OPTIONS");
        soup_message_headers_append(headers, "Access-Control-Allow-Headers",
                                    "Content-Type, x-quarn-client-id, x-quarn-window-name, x-quarn-chunk-id, "
                                    "x-quarn-chunk-index, x-quarn-chunk-total");
        soup_message_headers_append(headers, "Access-Control-Max-Age", "600");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void answerText(WebKitURISchemeRequest* request, guint status, const char* type, std::string_view text,
                const char* origin, bool preflight = false) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    answer(request, status, type, bytes, origin, preflight);
    g_bytes_unref(bytes);
}

void onRequest(WebKitURISchemeRequest* request, gpointer) {
    const std::string path = webkit_uri_scheme_request_get_path(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* in = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = in != nullptr ? soup_message_headers_get_one(in, "Origin") : nullptr;

    if (method != nullptr && std::strcmp(method, "OPTIONS") == 0) {
        answerText(request, 204, nullptr, "", origin, true);
    } else if (path == "/quarn/runtime.js") {
        answer(request, 200, "text/javascript; charset=utf-8", g_runtime, origin);
    } else if (path == "/quarn/runtime") {
        const std::string body = readAll(request);
        const char* chunkIndex = in != nullptr ? soup_message_headers_get_one(in, "x-quarn-chunk-index") : nullptr;
        const char* chunkTotal = in != nullptr ? soup_message_headers_get_one(in, "x-quarn-chunk-total") : nullptr;
        if (chunkIndex != nullptr && chunkTotal != nullptr) {
            const bool last = std::atol(chunkIndex) + 1 >= std::atol(chunkTotal);
            if (last) {
                answerText(request, 200, "application/json", "{}", origin);
            } else {
                answerText(request, 200, nullptr, "", origin);
            }
        } else if (body.find("SecretsService.Get") != std::string::npos &&
                   body.find("\"bench-large-64\"") != std::string::npos) {
            answer(request, 200, "text/plain", huge(), origin);
        } else if (body.find("SecretsService.Get") != std::string::npos &&
                   body.find("\"bench-large\"") != std::string::npos) {
            answer(request, 200, "text/plain", large(), origin);
        } else {
            answerText(request, 200, "text/plain", "file", origin);
        }
    } else {
        answerText(request, 404, "text/plain; charset=utf-8", "404 page not found\n", origin);
    }
}

struct Options {
    const char* url = nullptr;
    bool messageHandler = false;
};

// What the shell does with a page message, less the handling: take it as text, then drop it.
void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer) {
    g_free(jsc_value_to_string(value));
}

void onActivate(GtkApplication* app, gpointer data) {
    const auto* options = static_cast<const Options*>(data);
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "bare-view");
    gtk_window_set_default_size(GTK_WINDOW(window), 520, 720);

    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    WebKitWebContext* context = webkit_web_view_get_context(view);
    webkit_web_context_register_uri_scheme(context, "quarn", onRequest, nullptr, nullptr);
    if (options->messageHandler) {
        WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
        g_signal_connect(manager, "script-message-received::external", G_CALLBACK(onScriptMessage), nullptr);
        webkit_user_content_manager_register_script_message_handler(manager, "external", nullptr);
    }
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "quarn");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quarn");
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);

    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, options->url);
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--message-handler") == 0) {
            options.messageHandler = true;
        } else if (options.url == nullptr) {
            options.url = argv[i];
        } else {
            options.url = nullptr;
            break;
        }
    }
    if (options.url == nullptr) {
        g_printerr("usage: %s [--message-handler] URL\n", argv[0]);
        return 2;
    }
    g_runtime = g_bytes_new_static(ruvo::resources::runtime_js.data(), ruvo::resources::runtime_js.size());

    GtkApplication* app = gtk_application_new("org.quarn.ruvo.bareview", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(onActivate), &options);
    char* noArgs[] = {argv[0], nullptr};
    const int status = g_application_run(G_APPLICATION(app), 1, noArgs);
    g_object_unref(app);
    return status;
}
