// ruvod-dev: a small local stand-in for the server daemon, for development and tests.
//
// It serves a directory of static files (the demo web UI by default) on the loopback address,
// over http or, given a certificate and key, https. Given --redirect-to, it serves nothing and
// answers every page request with a redirect to the same path and query under that base URL,
// as a server does that sends its start page to https or to another port. Every answer carries no-cache headers so the
// web engine's disk cache never serves a stale page. Pages report what they saw by POSTing to
// "/__report"; the server appends each report, and a line for every request it saw, to the
// report file as JSON lines, which is how integration tests read what happened in the page.
// A request for "/__hang" is never answered, so a test can hold a navigation in flight.
// "/__signin?VALUE" signs in as a server does, with a session cookie "session=VALUE" that lasts a
// day; a request line in the report carries the Cookie header the server received, if any.
//
//   ruvod-dev [--port N] [--root DIR] [--report FILE] [--tls-cert PEM --tls-key PEM]
//             [--redirect-to BASE] [--ipv6]
//
// --ipv6 listens on the IPv6 loopback address ::1 instead of 127.0.0.1.
//
// It prints "listening on <url>" on standard output once it accepts connections.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/base/glib_ptr.h"

namespace {

struct Options {
    int port = 0;
    std::string root = RUVO_SOURCE_DIR "/web/demo";
    std::string report;
    std::string tlsCert;
    std::string tlsKey;
    std::string redirectTo;  // base URL, without a trailing slash
    bool ipv6 = false;
};

std::mutex g_reportMutex;
Options g_opts;

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

void appendReport(const std::string& line) {
    if (g_opts.report.empty()) return;
    std::lock_guard<std::mutex> lock(g_reportMutex);
    if (FILE* f = std::fopen(g_opts.report.c_str(), "a")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

const char* contentTypeFor(const std::string& path) {
    struct Ext {
        const char* ext;
        const char* type;
    };
    static const Ext kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& t : kTypes) {
        const size_t n = std::strlen(t.ext);
        if (path.size() >= n && path.compare(path.size() - n, n, t.ext) == 0) return t.type;
    }
    return "application/octet-stream";
}

void noCache(SoupServerMessage* msg) {
    SoupMessageHeaders* h = soup_server_message_get_response_headers(msg);
    soup_message_headers_replace(h, "Cache-Control", "no-store, no-cache, must-revalidate");
    soup_message_headers_replace(h, "Pragma", "no-cache");
    soup_message_headers_replace(h, "Expires", "0");
}

void serveFile(SoupServerMessage* msg, const char* path) {
    std::string rel = path;
    if (rel.empty() || rel.back() == '/') rel += "index.html";
    // Refuse anything that could climb out of the root.
    if (rel.find("..") != std::string::npos) {
        soup_server_message_set_status(msg, 403, nullptr);
        return;
    }
    const std::string full = g_opts.root + rel;
    gchar* raw = nullptr;
    gsize len = 0;
    if (!g_file_get_contents(full.c_str(), &raw, &len, nullptr)) {
        soup_server_message_set_status(msg, 404, nullptr);
        soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, "not found\n", 10);
        return;
    }
    soup_server_message_set_status(msg, 200, nullptr);
    ruvo::GUnique<gchar> data(raw);
    soup_server_message_set_response(msg, contentTypeFor(full), SOUP_MEMORY_COPY, data.get(), len);
}

void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer) {
    const char* method = soup_server_message_get_method(msg);
    const char* cookie = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Cookie");
    appendReport(std::string("{\"kind\":\"request\",\"method\":") + jsonString(method) + ",\"path\":" +
                 jsonString(path) + (cookie != nullptr ? ",\"cookie\":" + jsonString(cookie) : std::string()) + "}");
    noCache(msg);
    if (std::strcmp(path, "/__report") == 0) {
        if (std::strcmp(method, "POST") != 0) {
            soup_server_message_set_status(msg, 405, nullptr);
            return;
        }
        SoupMessageBody* body = soup_server_message_get_request_body(msg);
        ruvo::GBytesPtr bytes(soup_message_body_flatten(body));
        gsize n = 0;
        const char* p = static_cast<const char*>(g_bytes_get_data(bytes.get(), &n));
        std::string text(p ? p : "", n);
        appendReport(std::string("{\"kind\":\"report\",\"body\":") + jsonString(text) + "}");
        soup_server_message_set_status(msg, 204, nullptr);
        return;
    }
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
        soup_server_message_set_status(msg, 405, nullptr);
        return;
    }
    if (std::strcmp(path, "/__signin") == 0) {
        // A sign-in as servers do it: a session cookie that lasts a day, which the browser keeps
        // on disk. The value is the query, so a test can tell one sign-in from another.
        const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
        std::string value = query != nullptr ? query : "";
        // Letters and digits only: the value goes into a header as it is.
        if (value.empty() || value.find_first_not_of(
                                 "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string::npos)
            value = "signed-in";
        soup_message_headers_append(soup_server_message_get_response_headers(msg), "Set-Cookie",
                                    ("session=" + value + "; Max-Age=86400; Path=/; HttpOnly; SameSite=Lax").c_str());
        soup_server_message_set_status(msg, 200, nullptr);
        soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, "signed in\n", 10);
        return;
    }
    if (std::strcmp(path, "/__hang") == 0) {
        // Left paused until the client gives up or the server ends.
        soup_server_message_pause(msg);
        return;
    }
    if (!g_opts.redirectTo.empty()) {
        std::string target = g_opts.redirectTo + path;
        if (const char* query = g_uri_get_query(soup_server_message_get_uri(msg))) target += std::string("?") + query;
        soup_server_message_set_redirect(msg, 302, target.c_str());
        return;
    }
    serveFile(msg, path);
}

bool parseArgs(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--port" && (v = next()))
            g_opts.port = std::atoi(v);
        else if (a == "--root" && (v = next()))
            g_opts.root = v;
        else if (a == "--report" && (v = next()))
            g_opts.report = v;
        else if (a == "--tls-cert" && (v = next()))
            g_opts.tlsCert = v;
        else if (a == "--tls-key" && (v = next()))
            g_opts.tlsKey = v;
        else if (a == "--redirect-to" && (v = next()))
            g_opts.redirectTo = v;
        else if (a == "--ipv6")
            g_opts.ipv6 = true;
        else {
            std::fprintf(stderr,
                         "usage: ruvod-dev [--port N] [--root DIR] [--report FILE] [--tls-cert PEM --tls-key PEM] "
                         "[--redirect-to BASE] [--ipv6]\n");
            return false;
        }
    }
    while (g_opts.root.size() > 1 && g_opts.root.back() == '/') g_opts.root.pop_back();
    while (!g_opts.redirectTo.empty() && g_opts.redirectTo.back() == '/') g_opts.redirectTo.pop_back();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!parseArgs(argc, argv)) return 2;
    ruvo::GErrorHolder error;
    ruvo::GRef<GTlsCertificate> cert;
    if (!g_opts.tlsCert.empty()) {
        cert = ruvo::adoptGRef(
            g_tls_certificate_new_from_files(g_opts.tlsCert.c_str(), g_opts.tlsKey.c_str(), error.out()));
        if (!cert) {
            std::fprintf(stderr, "ruvod-dev: certificate: %s\n", error.message());
            return 1;
        }
    }
    auto server = ruvo::adoptGRef(static_cast<SoupServer*>(
        g_object_new(SOUP_TYPE_SERVER, "server-header", "ruvod-dev", "tls-certificate", cert.get(), nullptr)));
    soup_server_add_handler(server.get(), nullptr, handle, nullptr, nullptr);
    const auto opts = static_cast<SoupServerListenOptions>(cert ? SOUP_SERVER_LISTEN_HTTPS : 0);
    auto lo = ruvo::adoptGRef(g_inet_address_new_loopback(g_opts.ipv6 ? G_SOCKET_FAMILY_IPV6 : G_SOCKET_FAMILY_IPV4));
    auto addr = ruvo::adoptGRef(g_inet_socket_address_new(lo.get(), static_cast<guint16>(g_opts.port)));
    if (!soup_server_listen(server.get(), addr.get(), opts, error.out())) {
        std::fprintf(stderr, "ruvod-dev: listen: %s\n", error.message());
        return 1;
    }
    GSList* uris = soup_server_get_uris(server.get());
    for (GSList* u = uris; u; u = u->next) {
        ruvo::GUnique<char> s(g_uri_to_string(static_cast<GUri*>(u->data)));
        std::printf("listening on %s\n", s.get());
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    std::fflush(stdout);
    ruvo::GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
    g_main_loop_run(loop.get());  // runs until the process is killed
    return 0;
}
