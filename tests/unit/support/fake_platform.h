// A platform without a toolkit: its main loop is a plain GLib loop on the default context, its
// windows are the recording test windows, and its desktop is the in-memory fake. Everything the
// application asks of it is written to one ordered log, so tests can check the start-up and
// shutdown order.
#pragma once

#include <glib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/test_window.h"
#include "core/application/application.h"
#include "core/application/platform.h"
#include "core/tasks/gui_thread.h"
#include "support/fake_desktop.h"

namespace ruvo::testing {

class FakePlatform final : public application::Platform {
public:
    void attach(application::Application& app) override {
        app_ = &app;
        record("attach");
    }
    [[nodiscard]] log::ToolkitVersions compiledVersions() const override { return {}; }
    [[nodiscard]] log::ToolkitVersions runtimeVersions() const override { return {}; }
    void serveScheme(application::SchemeSetup setup) override {
        scheme = std::move(setup);
        record("serveScheme");
    }

    int runLoop(const std::string& appId, std::function<void()> onActivate) override {
        record("runLoop " + appId);
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        {
            std::lock_guard<std::mutex> lock(mu_);
            loop_ = loop;
            exists_ = true;
        }
        addIdleSource(gui_priority::kDispatch, [this, onActivate = std::move(onActivate)] {
            record("activate");
            onActivate();
        });
        g_main_loop_run(loop);
        finishSchemeRequests();
        {
            std::lock_guard<std::mutex> lock(mu_);
            loop_ = nullptr;
            exists_ = false;
        }
        g_main_loop_unref(loop);
        record("loop returned");
        return exitStatus;
    }
    void quitLoop() override {
        record("quitLoop");
        std::lock_guard<std::mutex> lock(mu_);
        if (loop_ != nullptr) g_main_loop_quit(loop_);
    }
    void finishSchemeRequests() override { record("finishSchemeRequests"); }
    [[nodiscard]] bool applicationExists() const override {
        std::lock_guard<std::mutex> lock(mu_);
        return exists_;
    }

    // The window builds its "native half" the way the real one does: after the activation, on
    // the GUI thread; destroying it tells the application.
    std::shared_ptr<Window> makeWindow(uint32_t id, WindowSettings settings) override {
        auto window = ruvo::testing::makeWindow(
            id, settings.name.empty() ? "window-" + std::to_string(id) : settings.name, origin);
        window->onCreate = [this, id] {
            app_->waitForActivation();
            (void)runOnGuiThread([this, id] {
                record("built " + std::to_string(id));
                app_->nativeWindowBuilt(id);
            });
        };
        // Destroying is idempotent, as for the real window: the shutdown sequence destroys
        // every window still listed, the one being closed among them.
        window->onDestroy = [this, id, destroyed = std::make_shared<bool>(false)] {
            if (*destroyed) return;
            *destroyed = true;
            record("destroyed " + std::to_string(id));
            app_->nativeWindowDestroyed(id);
        };
        std::lock_guard<std::mutex> lock(mu_);
        windows.push_back(window);
        return window;
    }
    [[nodiscard]] std::optional<uint32_t> activeWindowId() override {
        std::lock_guard<std::mutex> lock(mu_);
        return active_;
    }
    void refreshScreens() override { record("refreshScreens"); }
    page_objects::Desktop& desktop() override { return desktop_; }

    // Anything the test wants in the same log (shutdown tasks, hooks).
    void record(std::string line) {
        std::lock_guard<std::mutex> lock(mu_);
        log_.push_back(std::move(line));
    }
    [[nodiscard]] std::vector<std::string> log() const {
        std::lock_guard<std::mutex> lock(mu_);
        return log_;
    }
    [[nodiscard]] bool logged(const std::string& line) const {
        auto l = log();
        return std::find(l.begin(), l.end(), line) != l.end();
    }

    // The toolkit's active window, as a person focusing it would make it.
    void activate(uint32_t windowId) {
        std::lock_guard<std::mutex> lock(mu_);
        active_ = windowId;
    }

    std::string origin = "https://ruvo.local";
    int exitStatus = 0;
    application::SchemeSetup scheme;
    std::vector<std::shared_ptr<TestWindow>> windows;
    FakeDesktop& fakeDesktop() { return desktop_; }

private:
    mutable std::mutex mu_;
    std::vector<std::string> log_;
    application::Application* app_ = nullptr;
    GMainLoop* loop_ = nullptr;
    bool exists_ = false;
    std::optional<uint32_t> active_;
    FakeDesktop desktop_;
};

}  // namespace ruvo::testing
