// The one fake window of the unit tests. It keeps the state that the queries answer (size,
// zoom, maximised and so on), changes it the way the real window would, and records every
// operation as a line ("setSize 800x600") so that tests can check what was asked and in what
// order. The scripts run through executeScript are also kept on their own and can be waited for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/window/window.h"

namespace ruvo::testing {

// Each operation that changes what a query answers goes through set(), which stores the value and
// logs the line in one locked step; the others only log. Queries read `state` through get() under
// the same mutex and leave no line in the log. executeScript feeds both the call log and the
// script list, and wakes waitForScripts. The hooks run with the mutex released, so they may call
// back into the window.
class TestWindow : public Window {
public:
    TestWindow(uint32_t id, std::string name, std::string origin = "https://ruvo.local")
        : id_(id), name_(std::move(name)), origin_(std::move(origin)) {}

    // Fixed by the constructor and not changed afterwards, so these three are read without the
    // lock.
    [[nodiscard]] uint32_t id() const override { return id_; }
    [[nodiscard]] std::string name() const override { return name_; }
    [[nodiscard]] std::string origin() const override { return origin_; }

    // Only logged: the minimised, maximised and fullscreen flags keep their values.
    void restore() override { record("restore"); }
    // An empty token gives "focus", the token "abc" gives "focus with abc". isFocused() follows
    // `state` alone and is not changed here.
    void focus(const std::string& token) override { record(token.empty() ? "focus" : "focus with " + token); }
    void executeScript(const std::string& script) override {
        // Both lists grow under one lock before the waiters wake. record() cannot be called from
        // here, because it takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(mu_);
        calls_.push_back("executeScript:" + script);
        scripts_.push_back(script);
        cv_.notify_all();
    }
    // Goes to the call log alone, so waitForScripts() does not count it.
    void directScript(const std::string& script) override { record("directScript:" + script); }
    void close() override { record("close"); }

    void show() override { record("show"); }
    void hide() override { record("hide"); }
    // Each flag changes by itself: maximise() followed by minimise() leaves both isMaximised() and
    // isMinimised() true.
    void minimise() override { set(state.minimised, true, "minimise"); }
    void unMinimise() override { set(state.minimised, false, "unMinimise"); }
    void maximise() override { set(state.maximised, true, "maximise"); }
    void unMaximise() override { set(state.maximised, false, "unMaximise"); }
    void fullscreen() override { set(state.fullscreen, true, "fullscreen"); }
    void unFullscreen() override { set(state.fullscreen, false, "unFullscreen"); }
    bool isMinimised() override { return get(state.minimised); }
    bool isMaximised() override { return get(state.maximised); }
    bool isFullscreen() override { return get(state.fullscreen); }
    bool isFocused() override { return get(state.focused); }

    void setTitle(const std::string& title) override { record("setTitle " + title); }
    Size size() override { return get(state.size); }
    // Stored as given, since the limits are only logged: after setMinSize 200x200, setSize 100x100
    // still makes size() answer 100x100.
    void setSize(Size s) override { set(state.size, s, "setSize " + text(s)); }
    void setMinSize(Size s) override { record("setMinSize " + text(s)); }
    void setMaxSize(Size s) override { record("setMaxSize " + text(s)); }
    void disableSizeConstraints() override { record("disableSizeConstraints"); }
    void enableSizeConstraints() override { record("enableSizeConstraints"); }
    bool resizable() override { return get(state.resizable); }
    void setResizable(bool on) override { set(state.resizable, on, std::string("setResizable ") + word(on)); }

    Point position() override { return get(state.position); }
    Point relativePosition() override { return get(state.relativePosition); }
    void setPosition(Point p) override { set(state.position, p, "setPosition " + text(p)); }
    // Unlike setPosition, this leaves the state alone; relativePosition() keeps answering what the
    // test put there.
    void setRelativePosition(Point p) override { record("setRelativePosition " + text(p)); }
    void centre() override { record("centre"); }
    void moveToArea(Rect r) override {
        // x 10, y 20, width 800 and height 600 give "moveToArea 10,20 800x600". Neither position()
        // nor size() changes.
        record("moveToArea " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + text(Size{r.width, r.height}));
    }
    std::optional<MonitorInfo> monitor() override { return get(state.monitor); }

    void setAlwaysOnTop(bool on) override { record(std::string("setAlwaysOnTop ") + word(on)); }
    void setFrameless(bool on) override { set(state.frameless, on, std::string("setFrameless ") + word(on)); }
    bool frameless() override { return get(state.frameless); }
    void setBackgroundColour(Rgba c) override {
        record("setBackgroundColour " + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
               std::to_string(c.blue) + "," + std::to_string(c.alpha));
    }

    double zoom() override { return get(state.zoom); }
    // std::to_string writes six decimals, so a factor of 1.5 is logged as "setZoom 1.500000".
    void setZoom(double factor) override { set(state.zoom, factor, "setZoom " + std::to_string(factor)); }
    void reload(bool bypassCache) override { record(bypassCache ? "reload bypassing the cache" : "reload"); }
    void setUrl(const std::string& url) override { record("setUrl " + url); }
    void setHtml(const std::string& html) override { record("setHtml " + html); }
    void openDevTools() override { record("openDevTools"); }

    // What the application asks; a test platform adds behaviour through the hooks.
    void create() override {
        // Logged before the hook runs, so any line the hook causes comes after "create". The call
        // lasts as long as the hook; the one FakePlatform installs waits for the activation.
        record("create");
        if (onCreate) onCreate();
    }
    void destroyNow() override {
        record("destroyNow");
        // Runs on every call, not just the first. A hook that must act once keeps its own flag, as
        // the one in FakePlatform::makeWindow does.
        if (onDestroy) onDestroy();
    }
    void handleEvent(uint32_t eventId) override { record("handleEvent " + std::to_string(eventId)); }
    void handleMessage(const std::string& message) override {
        if (onMessage) onMessage(message);
        // Once the line shows in calls(), the hook has returned, so a test that waits for the line
        // can rely on the hook's effects.
        record("handleMessage " + message);
    }
    void processKeyBinding(const std::string& accelerator) override { record("processKeyBinding " + accelerator); }
    void filesDropped(const std::vector<std::string>& files, const std::string& details) override {
        // Files /a and /b with details "x" give "filesDropped /a /b (x)"; without files the line
        // is "filesDropped (x)".
        std::string line = "filesDropped";
        for (const auto& f : files) line += " " + f;
        record(line + " (" + details + ")");
    }
    // Set before the window is shared with other threads.
    std::function<void()> onCreate;
    std::function<void()> onDestroy;
    std::function<void(const std::string&)> onMessage;  // runs before the message is recorded

    // What the queries answer; tests set it directly.
    struct State {
        // Direct writes bypass the mutex that the window's methods take, so make them only while
        // no other thread is using the window.
        bool minimised = false, maximised = false, fullscreen = false, focused = false;
        bool resizable = true, frameless = false;
        Size size{520, 720};
        Point position, relativePosition;
        double zoom = 1.0;
        std::optional<MonitorInfo> monitor;
    } state;

    [[nodiscard]] std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mu_);
        return calls_;
    }
    // Leaves the scripts alone: waitForScripts() goes on counting from the window's construction.
    void clearCalls() {
        std::lock_guard<std::mutex> lock(mu_);
        calls_.clear();
    }
    [[nodiscard]] std::vector<std::string> scripts() {
        std::lock_guard<std::mutex> lock(mu_);
        return scripts_;
    }
    // The executeScript scripts once there are at least n, or after five seconds.
    std::vector<std::string> waitForScripts(size_t n) {
        std::unique_lock<std::mutex> lock(mu_);
        // The count is checked before sleeping, so scripts that arrived earlier are included. The
        // result of the wait is dropped: after a timeout the list is shorter than n, and callers
        // must check its size before indexing.
        cv_.wait_for(lock, std::chrono::seconds(5), [&] { return scripts_.size() >= n; });
        return scripts_;
    }

private:
    static std::string text(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }
    static std::string text(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    static const char* word(bool b) { return b ? "true" : "false"; }

    void record(std::string call) {
        // The mutex is not recursive, so callers must not hold it already.
        std::lock_guard<std::mutex> lock(mu_);
        calls_.push_back(std::move(call));
    }
    template <class T>
    T get(const T& field) {
        std::lock_guard<std::mutex> lock(mu_);
        return field;
    }
    template <class T>
    void set(T& field, T value, std::string call) {
        // One lock covers the value and the line, so a thread that finds the line in calls() also
        // gets the new value, or a later one, from the query.
        std::lock_guard<std::mutex> lock(mu_);
        field = std::move(value);
        calls_.push_back(std::move(call));
    }

    uint32_t id_;
    std::string name_;
    std::string origin_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> calls_;
    std::vector<std::string> scripts_;
};

// FakePlatform has a member of the same name that hides this function inside that class, so it
// calls this one by its full namespace.
inline std::shared_ptr<TestWindow> makeWindow(uint32_t id, std::string name,
                                              std::string origin = "https://ruvo.local") {
    return std::make_shared<TestWindow>(id, std::move(name), std::move(origin));
}

}  // namespace ruvo::testing
