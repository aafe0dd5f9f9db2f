/*
 * Supplies the GTK side of the application: main loop, window creation, scheme server and the map
 * from native windows to ids. runLoop() creates the GTK application, blocks until quitLoop() or
 * the desktop ends the loop, and then takes everything down again. The state has no locks and
 * relies on the GUI thread, which the window-map methods assert. app_ and windowHost_ have to be
 * set before makeWindow(), which dereferences both.
 */
#include "ui/app/gtk_platform.h"

#include <utility>

#include "core/application/application.h"
#include "core/log/log.h"
#include "core/tasks/gui_thread.h"
#include "core/window/shell_window.h"
#include "ui/app/toolkit_versions.h"
#include "ui/dialogs/message_dialog.h"
#include "ui/window/main_window.h"

namespace ruvo::ui {

// The hooks read their members when called, not now. While app_ is null there is no current window
// and quitting does nothing.
GtkPlatform::GtkPlatform()
    : desktop_(GtkDesktopHooks{[this] { return gtkApplication(); }, [this](uint32_t id) { return nativeWindow(id); },
                               [this] { return app_ != nullptr ? app_->currentWindow() : nullptr; },
                               [this] {
                                   if (app_ != nullptr) app_->quit();
                               }}) {}

log::ToolkitVersions GtkPlatform::compiledVersions() const {
    return toolkitVersions();
}

log::ToolkitVersions GtkPlatform::runtimeVersions() const {
    return runtimeToolkitVersions();
}

void GtkPlatform::serveScheme(application::SchemeSetup setup) {
    schemeServer_ = std::make_unique<webview::SchemeServer>(std::move(setup.chain), std::move(setup.guard),
                                                            std::move(setup.windowName), std::move(setup.windowOrigin),
                                                            std::move(setup.direct));
}

int GtkPlatform::runLoop(const std::string& appId, std::function<void()> onActivate) {
    assertGuiThread();
    gtkApp_ = adoptGRef(gtk_application_new(appId.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    applicationExists_ = true;
    // Held, so the application does not quit by itself while it has no window (before the first
    // window is built, and between the last window closing and quit).
    g_application_hold(G_APPLICATION(gtkApp_.get()));
    // Both watches are dropped again before gtkApp_ is reset, as the screen reader callback looks
    // at it.
    followColourScheme();
    watchScreenReader();
    // GTK stores only a raw pointer, so the function lives on the heap and is deleted by the
    // closure's destroy notifier when the connection goes. Deleting it after the first call would
    // break a second activation.
    auto* activate = new std::function<void()>(std::move(onActivate));  // NOLINT(cppcoreguidelines-owning-memory)
    g_signal_connect_data(
        gtkApp_.get(), "activate",
        G_CALLBACK(+[](GApplication*, gpointer fn) { inCallback(*static_cast<std::function<void()>*>(fn)); }), activate,
        +[](gpointer fn, GClosure*) {
            delete static_cast<std::function<void()>*>(fn);  // NOLINT(cppcoreguidelines-owning-memory)
        },
        G_CONNECT_DEFAULT);
    const int status = g_application_run(G_APPLICATION(gtkApp_.get()), 0, nullptr);
    // Whatever the shutdown sequence left open on the scheme is answered before the toolkit's
    // application goes (a loop can also end without it, by the desktop quitting the app).
    finishSchemeRequests();
    colourScheme_.reset();
    screenReader_.reset();
    g_application_release(G_APPLICATION(gtkApp_.get()));
    // Turned off before the pointer is reset, so the flag never claims an application that is
    // already gone.
    applicationExists_ = false;
    gtkApp_.reset();
    return status;
}

void GtkPlatform::followColourScheme() {
    // The toolkit's dark variant is what the window's own parts are drawn with, and what the
    // engine answers the page's prefers-color-scheme from; the page's dark-mode query reads the
    // same portal. Without a portal nothing is reported and the toolkit's default stays.
    colourScheme_ = page_objects::ColourSchemeWatch::start([](bool dark) {
        GtkSettings* settings = gtk_settings_get_default();
        // GTK has no default settings object without a display.
        if (settings == nullptr) return;
        // The arguments are untyped, so the property needs a real gboolean and the list its
        // closing null.
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
        log::layer().info("Colour scheme", {{"dark", dark ? "true" : "false"}});
    });
}

void GtkPlatform::watchScreenReader() {
    const log::LibraryVersion gtk = runtimeToolkitVersions().gtk;
    if (!page_objects::pageHiddenFromScreenReaders(gtk)) return;
    screenReader_ = page_objects::ScreenReaderWatch::start([this, gtk](bool running) {
        // Shown once per platform object: for a reader that starts, stops and starts again, the
        // first call shows the notice and the other two return here.
        if (!running || screenReaderNoticeShown_) return;
        screenReaderNoticeShown_ = true;
        const page_objects::MessageDialogPlan notice = page_objects::screenReaderNotice(gtk);
        log::layer().warn(notice.title, {{"gtk", std::to_string(gtk.major) + "." + std::to_string(gtk.minor)}});
        // May be null when no window is active; the dialog then has no parent.
        GtkWindow* parent = gtkApp_ ? gtk_application_get_active_window(gtkApp_.get()) : nullptr;
        ui::showMessageDialog(parent, notice, [](std::optional<size_t>) {});
    });
}

void GtkPlatform::quitLoop() {
    assertGuiThread();
    // Only asks the loop to return; the teardown happens in runLoop().
    if (gtkApp_) g_application_quit(G_APPLICATION(gtkApp_.get()));
}

void GtkPlatform::finishSchemeRequests() {
    assertGuiThread();
    if (schemeServer_) schemeServer_->finishOpenRequests();
}

std::shared_ptr<Window> GtkPlatform::makeWindow(uint32_t id, WindowSettings settings) {
    // gpuPolicy is read here, before the next line moves the settings away. The shell window then
    // takes ownership of the native one.
    auto native = std::make_unique<MainWindow>(*app_, *this, id, settings.gpuPolicy);
    return ShellWindow::make(*windowHost_, std::move(native), id, std::move(settings));
}

std::optional<uint32_t> GtkPlatform::activeWindowId() {
    assertGuiThread();
    if (!gtkApp_) return std::nullopt;
    // A null or unregistered active window, such as a dialog, has no entry and gives no id.
    auto it = nativeWindows_.find(gtk_application_get_active_window(gtkApp_.get()));
    if (it == nativeWindows_.end()) return std::nullopt;
    return it->second;
}

void GtkPlatform::refreshScreens() {
    assertGuiThread();
    desktop_.refreshScreens();
}

GtkApplication* GtkPlatform::gtkApplication() const {
    assertGuiThread();
    return gtkApp_.get();
}

GActionGroup* GtkPlatform::menuActions() {
    assertGuiThread();
    // Created on first use, then shared by every caller; the platform keeps the reference.
    if (!menuActions_) menuActions_ = adoptGRef(g_simple_action_group_new());
    return G_ACTION_GROUP(menuActions_.get());
}

void GtkPlatform::nativeWindowAdded(GtkWindow* native, uint32_t windowId) {
    assertGuiThread();
    nativeWindows_[native] = windowId;
}

void GtkPlatform::nativeWindowRemoved(GtkWindow* native) {
    assertGuiThread();
    // Only forgets the entry, and an unknown pointer is ignored. Emptying the map does not end the
    // loop from here.
    nativeWindows_.erase(native);
}

GtkWindow* GtkPlatform::nativeWindow(uint32_t windowId) const {
    assertGuiThread();
    // A scan, since the map is keyed by pointer and not by id.
    for (const auto& [native, id] : nativeWindows_) {
        if (id == windowId) return native;
    }
    return nullptr;
}

}  // namespace ruvo::ui
