#include "core/startup/devserver_wait.h"

#include <libsoup/soup.h>

#include <thread>

#include "core/base/glib_ptr.h"

namespace ruvo::startup {

namespace {

// One GET; true when any response came back. No time limit of its own: a server that accepts
// the connection but never answers holds the wait, as a browser would.
bool answers(SoupSession* session, const std::string& url) {
    GRef<SoupMessage> msg = adoptGRef(soup_message_new(SOUP_METHOD_GET, url.c_str()));
    if (!msg) return false;  // not a URL soup can request: every attempt fails the same way
    GErrorHolder error;
    GRef<GInputStream> body = adoptGRef(soup_session_send(session, msg.get(), nullptr, error.out()));
    if (!body) return false;
    g_input_stream_close(body.get(), nullptr, nullptr);
    return true;
}

bool retryAfter(int failedAttempt) {
    return failedAttempt % 2 == 1 && failedAttempt < 10;
}

}  // namespace

Status waitForDevServer(const std::string& url, log::Logger& log, const DevServerWaitOptions& options) {
    log.info("Waiting for frontend dev server to start...", {{"url", url}});
    // A session of our own with a main context of our own: the sync API must not run the
    // application's default context from this thread.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // libsoup gives up on a request after 60 s unless told otherwise; the wait has no limit of
    // its own, so a slow server (a first build still compiling) is waited for.
    GRef<SoupSession> session = adoptGRef(soup_session_new_with_options("timeout", 0u, nullptr));

    Status result = Error(
        "unable to connect to frontend server. Please check it is running - FRONTEND_DEVSERVER_URL='" + url + "'");
    for (int attempt = 1; attempt <= options.attempts; ++attempt) {
        if (answers(session.get(), url)) {
            log.info("Connected to frontend dev server!");
            result = Status();
            break;
        }
        if (options.sleep) {
            options.sleep(options.pause);
        } else {
            std::this_thread::sleep_for(options.pause);
        }
        if (retryAfter(attempt)) log.info("Retrying...");
    }

    session.reset();
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
}

}  // namespace ruvo::startup
