#include "ui/webview/network_session.h"

#include <sys/stat.h>
#include <webkit/webkit.h>

#include <atomic>
#include <string>

#include "core/base/glib_ptr.h"
#include "core/log/log.h"
#include "core/services/data_dir.h"
#include "core/services/downloads.h"
#include "core/startup/env_lookup.h"
#include "core/tasks/gui_thread.h"

namespace ruvo::webview {

namespace {

constexpr const char* kDownloadKey = "ruvo-download";

// What the shell knows of one download, kept on the download object.
struct DownloadState {
    std::string path;       // where it is being saved ("" before the destination is chosen)
    bool reported = false;  // its end has been logged and told already
};

DownloadState& stateOf(WebKitDownload* download) {
    return *static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kDownloadKey));
}

// A desktop notification under the shell's application id, so that the desktop shows it with
// the shell's name and icon. Nothing when the application is not on the bus (no session bus).
void notify(const services::DownloadNotice& notice) {
    GApplication* app = g_application_get_default();
    if (app == nullptr || g_application_get_is_registered(app) == FALSE) return;
    auto notification = adoptGRef(g_notification_new(notice.title.c_str()));
    g_notification_set_body(notification.get(), notice.body.c_str());
    // An id of its own for each, so one download's notice never replaces another's.
    static std::atomic<unsigned> next{0};
    const std::string id = "download-" + std::to_string(++next);
    g_application_send_notification(app, id.c_str(), notification.get());
}

void reportFailure(DownloadState& state, const std::string& reason) {
    if (state.reported) return;
    state.reported = true;
    // The file's name and the engine's reason come from the server or the page.
    log::layer().error("Download failed", {{"path", log::PageText{state.path}}, {"error", log::PageText{reason}}});
    notify(services::downloadFailedNotice(state.path, reason));
}

bool pathTaken(const std::string& path) {
    struct stat st {};
    // lstat: a dangling link is a name in use too.
    return ::lstat(path.c_str(), &st) == 0;
}

gboolean onDecideDestination(WebKitDownload* download, const char* suggested, gpointer) {
    inCallback([&] {
        DownloadState& state = stateOf(download);
        const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        auto folder = services::downloadFolder(xdg != nullptr ? xdg : "", startup::processEnv());
        if (!folder.ok()) {
            reportFailure(state, folder.error().text());
            webkit_download_cancel(download);
            return;
        }
        const std::string name = services::safeDownloadName(suggested != nullptr ? suggested : "");
        state.path = services::uniqueDownloadPath(*folder, name, pathTaken);
        // The name was free a moment ago; should another program take it meanwhile, the
        // download fails rather than replace that file.
        webkit_download_set_allow_overwrite(download, FALSE);
        webkit_download_set_destination(download, state.path.c_str());
    });
    return TRUE;
}

void onDownloadFailed(WebKitDownload* download, GError* error, gpointer) {
    inCallback([&] { reportFailure(stateOf(download), error != nullptr ? error->message : "unknown error"); });
}

// Also emitted after a failure, which has been reported by then.
void onDownloadFinished(WebKitDownload* download, gpointer) {
    inCallback([&] {
        DownloadState& state = stateOf(download);
        if (state.reported) return;
        state.reported = true;
        log::layer().info("Download saved", {{"path", log::PageText{state.path}}});
        notify(services::downloadSavedNotice(state.path));
    });
}

void onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
    inCallback([&] {
        g_object_set_data_full(G_OBJECT(download), kDownloadKey, new DownloadState,
                               [](gpointer p) { delete static_cast<DownloadState*>(p); });
        g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
        g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), nullptr);
        g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), nullptr);
    });
}

void keepCookies(WebKitNetworkSession* session, const Result<std::string>& path) {
    if (!path.ok()) {
        // The window still works; the person signs in again after the next start.
        log::layer().error("Cookies will not be kept after the shell ends", {{"error", path.error().text()}});
        return;
    }
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session), path->c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace

void setUpDefaultNetworkSession() {
    assertGuiThread();
    static bool done = false;  // GUI thread only
    if (done) return;
    done = true;
    // Before the engine's session exists: the engine makes its data folder, the same one, with
    // the default mode when it is missing.
    const Result<std::string> cookies = services::prepareCookieStore(startup::processEnv());
    WebKitNetworkSession* session = webkit_network_session_get_default();
    keepCookies(session, cookies);
    g_signal_connect(session, "download-started", G_CALLBACK(onDownloadStarted), nullptr);
}

}  // namespace ruvo::webview
