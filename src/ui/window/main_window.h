// The shell's GTK window: an application window whose only content is the page's web view, as
// the primitives of a NativeWindow. The window's policy (when an operation may act, size limits,
// trust, recovery) is ShellWindow's; this class carries out its calls and reports the toolkit's
// signals to it.
//
// GUI thread only. Built by build() and released by destroy(), both from ShellWindow.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/glib_ptr.h"
#include "core/window/native_window.h"

namespace ruvo::application {
class Application;
}

namespace ruvo::ui {

class GtkPlatform;

class MainWindow final : public NativeWindow {
public:
    MainWindow(application::Application& app, GtkPlatform& platform, uint32_t id, int gpuPolicy);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    void build(std::weak_ptr<NativeWindowEvents> events, const std::string& topFrameScript) override;
    void setTopFrameScript(const std::string& topFrameScript) override;
    void destroy() override;

    void present(const std::string& activationToken) override;
    void hide() override;
    void minimise() override;
    void maximise() override;
    void unmaximise() override;
    void fullscreen() override;
    void unfullscreen() override;
    [[nodiscard]] SurfaceState state() override;
    [[nodiscard]] bool active() override;
    [[nodiscard]] bool mapped() override;
    [[nodiscard]] bool reportsMinimise() override;

    [[nodiscard]] Size size() override;
    [[nodiscard]] Size defaultSize() override;
    void setDefaultSize(Size size) override;
    [[nodiscard]] std::optional<Size> surfaceSize() override;
    [[nodiscard]] bool surfaceIncludesDecorations() override;
    void resizeSurface(Size size) override;
    void setMinimumSize(Size size) override;
    [[nodiscard]] bool resizable() override;
    void setResizable(bool resizable) override;

    [[nodiscard]] std::optional<Point> position() override;
    void move(Point at) override;
    [[nodiscard]] std::optional<MonitorInfo> monitor() override;
    [[nodiscard]] std::vector<Rect> screens() override;
    void setKeepAbove(bool above) override;

    void setTitle(const std::string& title) override;
    void setFrameless(bool frameless) override;

    void beginMove() override;
    void beginResize(ResizeEdge edge) override;

    void setBackground(Rgba colour) override;
    [[nodiscard]] double zoom() override;
    void setZoom(double factor) override;
    void reload(bool bypassCache) override;
    std::string loadUri(const std::string& url) override;
    void loadHtml(const std::string& html, const std::optional<std::string>& baseUri) override;
    [[nodiscard]] std::string uri() override;
    void evaluate(const std::string& script) override;
    void showInspector() override;
    void goBack() override;
    void goForward() override;

private:
    // Identifies one key press: the event object (compared, never dereferenced), its time and
    // key. Event objects are reused, so the pointer alone is not enough.
    struct KeySeen {
        const void* event = nullptr;
        guint32 time = 0;
        guint keyval = 0;
        bool operator==(const KeySeen&) const = default;
    };

    struct DragOrigin {
        guint button = 0;
        double x = 0, y = 0;
        guint32 time = 0;
    };

    void connectNativeSignals();
    void connectSurface();
    // False when this press was already handled once.
    bool firstSightOfKey(const KeySeen& key);
    void reportSurfaceSize();
    void reportSurfaceState();
    // The receiver of the reports, while there is one.
    [[nodiscard]] std::shared_ptr<NativeWindowEvents> events() const { return events_.lock(); }

    application::Application& app_;
    GtkPlatform& platform_;
    const uint32_t id_;
    const int gpuPolicy_;
    std::weak_ptr<NativeWindowEvents> events_;

    GRef<GtkWindow> window_;
    GRef<WebKitWebView> webView_;
    GdkSurface* surface_ = nullptr;  // owned by the window; watched while realised
    // Owned by the widgets they are attached to; kept to disconnect them before destroying.
    std::vector<GObject*> eventSources_;
    DragOrigin drag_;
    // The last key presses seen; a few are enough because the engine gives an unhandled key
    // back within moments.
    std::array<KeySeen, 8> recentKeys_{};
    size_t nextRecentKey_ = 0;
};

}  // namespace ruvo::ui
