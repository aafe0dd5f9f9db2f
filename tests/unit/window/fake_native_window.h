// A native window without a toolkit, for driving ShellWindow in tests. It records every
// primitive it is asked for, and it plays the toolkit and the window manager the way they
// behave: what the window asks of the window manager (maximise, a resize of the surface, the
// first present) happens later, when the test lets the "event loop" run (settle()), and only
// then is it reported back, as the real surface reports it. Queries answer the state the
// window manager has confirmed so far.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/window/native_window.h"

namespace ruvo::testing {

class FakeNativeWindow final : public NativeWindow {
public:
    // ---- What the test sees ----
    std::vector<std::string> calls;      // every primitive, by name, in order
    std::vector<std::string> evaluated;  // scripts handed to the page, in order
    std::vector<std::string> loads;      // "uri <address>" or "html <base or none>"
    std::string topFrameScript;

    // ---- The toolkit's and the window manager's state ----
    SurfaceState wm;            // as the window manager has confirmed it
    bool realised = false;      // the surface exists (after the first present)
    Size surface;               // the surface's size, once realised
    Size defaultSizeNow{0, 0};  // the toolkit's default size
    Size minimumRequest{0, 0};
    Rect screen{0, 0, 1920, 1080};
    std::string engineUri;  // the web view's current address
    // Plays a Wayland compositor with a toolkit that draws its own title bar: the surface holds
    // a shadow around the window, the toolkit's default size follows the compositor's resizes
    // (and is reported after the surface's size), a minimised window says nothing of it, and a
    // present without an activation token does not bring a minimised window back.
    bool wayland = false;
    static constexpr int kShadow = 24;  // on each side of the window, in the surface
    bool compositorMinimised = false;   // what the compositor did, where the surface says nothing

    // ---- NativeWindow ----
    void build(std::weak_ptr<NativeWindowEvents> events, const std::string& script) override {
        record("build");
        events_ = std::move(events);
        topFrameScript = script;
    }
    void destroy() override {
        record("destroy");
        // The toolkit's signals are disconnected: nothing is reported any more.
        events_.reset();
    }
    void present(const std::string& token) override {
        record(token.empty() ? "present" : "present " + token);
        mapped_ = true;
        later([this, withToken = !token.empty()] {
            if (!realised) {
                // A window maximised before it was first shown maps maximised.
                realised = true;
                resizeTo(wm.maximised || wm.fullscreen ? Size{screen.width, screen.height} : defaultSizeNow);
            } else if (wayland) {
                // Only a launch's token brings a minimised window back, with the focus.
                if (compositorMinimised && withToken) userPicks();
                return;
            } else {
                // Presenting a window that is already shown brings it back from minimised; a
                // window minimised before it was first shown maps minimised.
                wm.minimised = false;
            }
            reportState();
        });
    }
    void hide() override {
        record("hide");
        mapped_ = false;
    }
    void minimise() override {
        record("minimise");
        later([this] {
            if (wayland) {
                compositorMinimised = true;
                return;
            }
            wm.minimised = true;
            reportState();
        });
    }
    void maximise() override {
        record("maximise");
        later([this] {
            wm.maximised = true;
            reportState();
            resizeTo({screen.width, screen.height});
        });
    }
    void unmaximise() override {
        record("unmaximise");
        later([this] {
            if (!wm.maximised) return;
            wm.maximised = false;
            reportState();
            resizeTo(defaultSizeNow);
        });
    }
    void fullscreen() override {
        record("fullscreen");
        later([this] {
            wm.fullscreen = true;
            reportState();
            resizeTo({screen.width, screen.height});
        });
    }
    void unfullscreen() override {
        record("unfullscreen");
        later([this] {
            if (!wm.fullscreen) return;
            wm.fullscreen = false;
            reportState();
            if (!wm.maximised) resizeTo(defaultSizeNow);
        });
    }
    SurfaceState state() override {
        record("state");
        return wm;
    }
    bool active() override {
        record("active");
        return mapped_;
    }
    bool mapped() override {
        record("mapped");
        return mapped_;
    }
    bool reportsMinimise() override {
        record("reportsMinimise");
        return !wayland;
    }
    Size size() override {
        record("size");
        return realised ? windowSize() : defaultSizeNow;
    }
    Size defaultSize() override {
        record("defaultSize");
        return defaultSizeNow;
    }
    void setDefaultSize(Size s) override {
        record("setDefaultSize");
        defaultSizeNow = s;
        // The toolkit lays a normal window out at its new default size; the window manager keeps
        // a maximised or full-screen one as it is.
        later([this] {
            if (realised && !wm.maximised && !wm.fullscreen) resizeTo(defaultSizeNow);
        });
    }
    std::optional<Size> surfaceSize() override {
        record("surfaceSize");
        return realised ? std::optional(surface) : std::nullopt;
    }
    bool surfaceIncludesDecorations() override {
        record("surfaceIncludesDecorations");
        return wayland && realised;
    }
    void resizeSurface(Size s) override {
        record("resizeSurface");
        later([this, s] { resizeTo(s); });
    }
    void setMinimumSize(Size s) override {
        record("setMinimumSize");
        minimumRequest = s;
    }
    bool resizable() override {
        record("resizable");
        return resizable_;
    }
    void setResizable(bool on) override {
        record("setResizable");
        resizable_ = on;
    }
    std::optional<Point> position() override {
        record("position");
        return position_;
    }
    void move(Point at) override {
        record("move");
        position_ = at;
    }
    std::optional<MonitorInfo> monitor() override {
        record("monitor");
        if (!realised) return std::nullopt;
        return MonitorInfo{"fake", 1.0, screen, screen};
    }
    std::vector<Rect> screens() override {
        record("screens");
        return {screen};
    }
    void setKeepAbove(bool) override { record("setKeepAbove"); }
    void setTitle(const std::string&) override { record("setTitle"); }
    void setFrameless(bool) override { record("setFrameless"); }
    void beginMove() override { record("beginMove"); }
    void beginResize(ResizeEdge) override { record("beginResize"); }
    void setBackground(Rgba) override { record("setBackground"); }
    double zoom() override {
        record("zoom");
        return zoom_;
    }
    void setZoom(double factor) override {
        record("setZoom");
        zoom_ = factor;
    }
    void reload(bool) override { record("reload"); }
    std::string loadUri(const std::string& url) override {
        record("loadUri");
        loads.push_back("uri " + url);
        engineUri = url;
        return url;
    }
    void loadHtml(const std::string&, const std::optional<std::string>& base) override {
        record("loadHtml");
        loads.push_back("html " + base.value_or("none"));
        // The engine's address for a page loaded without a base.
        engineUri = base.value_or("about:blank");
    }
    void setTopFrameScript(const std::string& script) override {
        record("setTopFrameScript");
        topFrameScript = script;
    }
    std::string uri() override {
        record("uri");
        return engineUri;
    }
    void evaluate(const std::string& script) override {
        record("evaluate");
        evaluated.push_back(script);
    }
    void showInspector() override { record("showInspector"); }
    void goBack() override { record("goBack"); }
    void goForward() override { record("goForward"); }

    // ---- The user and the window manager ----

    // Runs what the window asked of the window manager, and what that leads to, until nothing
    // is left (bounded, so a window and a window manager that keep answering each other fail).
    void settle() {
        for (int round = 0; round < 100 && !pending_.empty(); ++round) {
            auto next = std::move(pending_.front());
            pending_.pop_front();
            next();
        }
    }
    [[nodiscard]] bool settled() const { return pending_.empty(); }
    // The window's own size: the surface without the shadow on Wayland.
    [[nodiscard]] Size windowSize() const {
        if (!wayland) return surface;
        return {surface.width - 2 * kShadow, surface.height - 2 * kShadow};
    }

    // The user drags the window's border.
    void userResizes(Size s) {
        later([this, s] { resizeTo(s); });
    }
    // The user maximises the window from the title bar: no call of the page is involved.
    void userMaximises() {
        later([this] {
            wm.maximised = true;
            reportState();
            resizeTo({screen.width, screen.height});
        });
    }
    // The user restores the window from the title bar.
    void userRestores() {
        later([this] {
            wm.maximised = false;
            wm.fullscreen = false;
            reportState();
            resizeTo(defaultSizeNow);
        });
    }

    // The person picks the minimised window (from the compositor's overview, say): it comes
    // back with the keyboard focus.
    void userPicks() {
        compositorMinimised = false;
        if (auto to = events_.lock()) to->focusChanged(true);
    }

    // The engine takes the page at `engineUri` through its load steps.
    void engineLoads() {
        for (LoadStep step : {LoadStep::Started, LoadStep::Committed, LoadStep::Finished}) {
            if (auto to = events_.lock()) to->loadStep(step);
        }
    }
    [[nodiscard]] std::shared_ptr<NativeWindowEvents> events() const { return events_.lock(); }

private:
    void record(std::string call) { calls.push_back(std::move(call)); }
    void later(std::function<void()> fn) { pending_.push_back(std::move(fn)); }
    // The window (without any shadow) takes size `s`.
    void resizeTo(Size s) {
        if (!realised) return;
        if (!wayland) {
            surface = s;
            reportSize();
            return;
        }
        surface = {s.width + 2 * kShadow, s.height + 2 * kShadow};
        reportSize();
        // The toolkit keeps the size of a normal window only; a maximised one goes back to it.
        if (wm.maximised || wm.fullscreen || s == defaultSizeNow) return;
        defaultSizeNow = s;
        if (auto to = events_.lock()) to->defaultSizeChanged();
    }
    void reportSize() {
        if (auto to = events_.lock()) to->surfaceResized(surface);
    }
    void reportState() {
        if (auto to = events_.lock()) to->surfaceStateChanged(wm);
    }

    std::weak_ptr<NativeWindowEvents> events_;
    std::deque<std::function<void()>> pending_;
    bool mapped_ = false;
    bool resizable_ = true;
    double zoom_ = 1.0;
    std::optional<Point> position_;
};

}  // namespace ruvo::testing
