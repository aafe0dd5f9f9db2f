// The application's toolkit half: the GTK application and its main loop, the native windows by
// id, the desktop (clipboard, monitors, dialogs) and the shell's URL scheme on the engine.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/application/application_window_host.h"
#include "core/application/platform.h"
#include "core/base/glib_ptr.h"
#include "core/page_objects/colour_scheme.h"
#include "core/page_objects/screen_reader.h"
#include "ui/desktop/gtk_desktop.h"
#include "ui/webview/scheme_handler.h"

namespace ruvo::ui {

class GtkPlatform final : public application::Platform {
public:
    GtkPlatform();
    ~GtkPlatform() override = default;
    GtkPlatform(const GtkPlatform&) = delete;
    GtkPlatform& operator=(const GtkPlatform&) = delete;

    // -- application::Platform --
    void attach(application::Application& app) override {
        app_ = &app;
        windowHost_ = std::make_unique<application::ApplicationWindowHost>(app);
    }
    [[nodiscard]] log::ToolkitVersions compiledVersions() const override;
    [[nodiscard]] log::ToolkitVersions runtimeVersions() const override;
    void serveScheme(application::SchemeSetup setup) override;
    int runLoop(const std::string& appId, std::function<void()> onActivate) override;
    void quitLoop() override;
    void finishSchemeRequests() override;
    [[nodiscard]] bool applicationExists() const override { return applicationExists_.load(); }
    std::shared_ptr<Window> makeWindow(uint32_t id, WindowSettings settings) override;
    [[nodiscard]] std::optional<uint32_t> activeWindowId() override;
    void refreshScreens() override;
    page_objects::Desktop& desktop() override { return desktop_; }

    // -- For the windows (GUI thread) --
    [[nodiscard]] GtkApplication* gtkApplication() const;
    // The actions that menu items activate, attached to every window under the prefix "menu".
    // The shell has no menus, so the group stays empty.
    [[nodiscard]] GActionGroup* menuActions();
    [[nodiscard]] webview::SchemeServer& schemeServer() { return *schemeServer_; }
    void nativeWindowAdded(GtkWindow* native, uint32_t windowId);
    void nativeWindowRemoved(GtkWindow* native);
    // The native window of a window id, or null.
    [[nodiscard]] GtkWindow* nativeWindow(uint32_t windowId) const;

private:
    // GUI thread: has the toolkit follow the desktop's colour scheme for as long as the loop runs.
    void followColourScheme();
    // GUI thread: tells a screen reader's user, once a run, when the page is hidden from it.
    void watchScreenReader();
    application::Application* app_ = nullptr;
    std::unique_ptr<application::ApplicationWindowHost> windowHost_;  // what every window sees of the application
    GtkDesktop desktop_;
    std::unique_ptr<webview::SchemeServer> schemeServer_;
    GRef<GtkApplication> gtkApp_;  // GUI thread; from the start of the run until its loop has returned
    std::atomic<bool> applicationExists_{false};
    std::unique_ptr<page_objects::ColourSchemeWatch> colourScheme_;  // GUI thread
    std::unique_ptr<page_objects::ScreenReaderWatch> screenReader_;  // GUI thread
    bool screenReaderNoticeShown_ = false;                           // GUI thread
    GRef<GSimpleActionGroup> menuActions_;                           // GUI thread
    std::map<GtkWindow*, uint32_t> nativeWindows_;                   // GUI thread
};

}  // namespace ruvo::ui
