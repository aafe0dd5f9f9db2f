// The window's policy, driven through a fake native window that plays the toolkit and the
// window manager. Each scenario is a list of steps; after every step the window manager is let
// run until it is idle and the invariants are checked, so a step that breaks one is named.
#include "core/window/shell_window.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/tasks/gui_thread.h"
#include "core/window/window_events.h"
#include "support/eventually.h"
#include "window/fake_native_window.h"

namespace ruvo {

// Sizes in failure messages as "800x600".
void PrintTo(const Size& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

namespace {

using testing::FakeNativeWindow;

// The application as a window sees it, recording what it was told.
class RecordingHost final : public WindowHost {
public:
    void waitForActivation() override {}
    void postWindowEvent(uint32_t, uint32_t eventId) override {
        // Listeners post from tasks.
        std::lock_guard<std::mutex> lock(mu);
        events.push_back(eventId);
    }
    bool postWindowMessage(uint32_t, std::string message) override {
        if (refuseMessages) return false;
        messages.push_back(std::move(message));
        return true;
    }
    void postKeyEvent(uint32_t, std::string accelerator) override { keys.push_back(std::move(accelerator)); }
    void nativeWindowBuilt(uint32_t) override { ++built; }
    void nativeWindowDestroyed(uint32_t) override { ++destroyed; }
    void forgetWindow(uint32_t) override { ++forgotten; }
    const KeyBindingMap& keyBindings() override { return bindings; }
    void emitEvent(std::string name, std::string) override { emitted.push_back(std::move(name)); }
    std::string coreScript(bool, bool, bool) override { return "core-script"; }
    void openInBrowser(std::string url) override { browserOpens.push_back(std::move(url)); }

    std::mutex mu;  // guards events
    std::vector<uint32_t> events;
    std::vector<std::string> messages;
    bool refuseMessages = false;  // the application's queue is full
    std::vector<std::string> keys;
    std::vector<std::string> emitted;
    std::vector<std::string> browserOpens;
    KeyBindingMap bindings;
    int built = 0;
    int destroyed = 0;
    int forgotten = 0;
};

constexpr const char* kServer = "http://127.0.0.1:34115/";

class ShellWindowTest : public ::testing::Test {
protected:
    ShellWindowTest() { markGuiThread(); }

    // Builds the window (on this thread, which is the GUI thread) and lets the first present
    // finish.
    void open(WindowSettings settings, bool wayland = false) {
        settings.url = kServer;
        auto native = std::make_unique<FakeNativeWindow>();
        fake = native.get();
        fake->wayland = wayland;
        window = ShellWindow::make(host, std::move(native), 1, std::move(settings));
        window->create();
        fake->settle();
    }

    RecordingHost host;
    FakeNativeWindow* fake = nullptr;  // owned by the window
    std::shared_ptr<ShellWindow> window;
};

// ---- Size limits ----

struct SizeStep {
    const char* what;
    std::function<void(ShellWindow&, FakeNativeWindow&)> act;
};

// What the page has asked for, which the window must hold the surface to.
struct Limits {
    Size min;
    Size max;
    bool aside = false;  // set aside by the page (disableSizeConstraints)
};

void checkLimits(const FakeNativeWindow& fake, const Limits& limits, const std::string& after) {
    SCOPED_TRACE("after: " + after);
    ASSERT_TRUE(fake.settled());
    const bool enlarged = fake.wm.maximised || fake.wm.fullscreen;
    if (enlarged) {
        // The window manager's size stands, however large.
        EXPECT_EQ(fake.windowSize(), (Size{fake.screen.width, fake.screen.height}));
        return;
    }
    if (limits.aside) return;
    if (limits.max.width > 0) {
        EXPECT_LE(fake.windowSize().width, limits.max.width);
    }
    if (limits.max.height > 0) {
        EXPECT_LE(fake.windowSize().height, limits.max.height);
    }
    if (SizeConstraints::appliesAsMinimum(limits.min)) {
        EXPECT_EQ(fake.minimumRequest, limits.min);
    }
}

void runSizeSteps(ShellWindow& window, FakeNativeWindow& fake, Limits& limits, const std::vector<SizeStep>& steps) {
    checkLimits(fake, limits, "the first present");
    for (const SizeStep& step : steps) {
        step.act(window, fake);
        fake.settle();
        checkLimits(fake, limits, step.what);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Also on Wayland, where the surface holds the shadow GTK draws around its own title bar and the
// window's size reaches the toolkit only after the surface's: the maximum is held against the
// window's own size, and a window within a shadow's width of it keeps its size.
TEST_F(ShellWindowTest, MaximumSizeHoldsUnlessEnlargedAndComesBackAfterwards) {
    for (bool wayland : {false, true}) {
        SCOPED_TRACE(wayland ? "Wayland" : "X11");
        WindowSettings settings;
        settings.width = 640;
        settings.height = 480;
        settings.minWidth = 300;
        settings.minHeight = 200;
        settings.maxWidth = 800;
        settings.maxHeight = 600;
        open(settings, wayland);
        Limits limits{{300, 200}, {800, 600}};
        const std::vector<SizeStep> steps = {
            {"the user drags to just under the maximum",
             [](auto&, auto& f) {
                 f.userResizes({790, 590});
                 f.settle();
                 EXPECT_EQ(f.windowSize(), (Size{790, 590}));
             }},
            {"the user drags past the maximum",
             [](auto&, auto& f) {
                 f.userResizes({1000, 900});
             }},
            {"the page asks for a size past it",
             [](auto& w, auto&) {
                 w.setSize({1200, 1000});
             }},
            {"the page maximises", [](auto& w, auto&) { w.maximise(); }},
            {"the user restores from the title bar", [](auto&, auto& f) { f.userRestores(); }},
            {"the user drags past the maximum again",
             [](auto&, auto& f) {
                 f.userResizes({1500, 700});
             }},
            {"the page goes full screen", [](auto& w, auto&) { w.fullscreen(); }},
            {"the page leaves full screen", [](auto& w, auto&) { w.unFullscreen(); }},
            {"the user drags past the maximum once more",
             [](auto&, auto& f) {
                 f.userResizes({900, 900});
             }},
            {"the page maximises again", [](auto& w, auto&) { w.maximise(); }},
            {"the page lowers the maximum while maximised",
             [&limits](auto& w, auto&) {
                 w.setMaxSize({700, 500});
                 limits.max = {700, 500};
             }},
            {"the page un-maximises", [](auto& w, auto&) { w.unMaximise(); }},
            {"the user drags past the lower maximum",
             [](auto&, auto& f) {
                 f.userResizes({1000, 1000});
             }},
            {"the page raises the minimum",
             [&limits](auto& w, auto&) {
                 w.setMinSize({400, 300});
                 limits.min = {400, 300};
             }},
            {"the page sets the limits aside",
             [&limits](auto& w, auto&) {
                 w.disableSizeConstraints();
                 limits.aside = true;
             }},
            {"the user drags while they are aside",
             [](auto&, auto& f) {
                 f.userResizes({1000, 1000});
             }},
            {"the page brings them back",
             [&limits](auto& w, auto&) {
                 w.enableSizeConstraints();
                 limits.aside = false;
             }},
            {"the page restores a normal window", [](auto& w, auto&) { w.restore(); }},
            {"the user maximises from the title bar", [](auto&, auto& f) { f.userMaximises(); }},
            {"the user restores it", [](auto&, auto& f) { f.userRestores(); }},
            {"the user drags past the maximum at last",
             [](auto&, auto& f) {
                 f.userResizes({1000, 1000});
             }},
        };
        runSizeSteps(*window, *fake, limits, steps);
        // The steps that leave a state really left it.
        EXPECT_FALSE(fake->wm.maximised);
        EXPECT_FALSE(fake->wm.fullscreen);
        window->destroyNow();
    }
}

TEST_F(ShellWindowTest, StartStatesSetTheLimitsAsideUntilTheWindowIsRestored) {
    for (StartState start : {StartState::Maximised, StartState::Fullscreen}) {
        SCOPED_TRACE(start == StartState::Maximised ? "maximised" : "full screen");
        WindowSettings settings;
        settings.width = 1000;
        settings.height = 900;
        settings.maxWidth = 800;
        settings.maxHeight = 600;
        settings.startState = start;
        open(settings);
        EXPECT_TRUE(fake->wm.maximised || fake->wm.fullscreen);
        Limits limits{{}, {800, 600}};
        runSizeSteps(*window, *fake, limits,
                     {{"the user restores from the title bar", [](auto&, auto& f) { f.userRestores(); }},
                      {"the user drags past the maximum", [](auto&, auto& f) {
                           f.userResizes({1200, 1000});
                       }}});
        window->destroyNow();
    }
}

TEST_F(ShellWindowTest, StartMinimisedAsksTheWindowManagerOnce) {
    WindowSettings settings;
    settings.startState = StartState::Minimised;
    open(settings);
    EXPECT_TRUE(window->isMinimised());
    EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), "minimise"), 1);
    // Already minimised: the page's minimise asks nothing more.
    window->minimise();
    EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), "minimise"), 1);
}

// Wayland says nothing of a minimise: the window counts itself minimised from the page's
// Minimise until it has the keyboard focus again.
TEST_F(ShellWindowTest, OnWaylandAMinimiseThePageAskedForLastsUntilTheFocusComesBack) {
    open({}, true);
    auto count = [this](const std::string& call) { return std::count(fake->calls.begin(), fake->calls.end(), call); };
    host.events.clear();
    window->minimise();
    fake->settle();
    ASSERT_TRUE(fake->compositorMinimised);
    EXPECT_FALSE(fake->wm.minimised);  // the surface never says so
    EXPECT_TRUE(window->isMinimised());
    EXPECT_EQ(host.events, std::vector<uint32_t>{events::kWindowMinimise});
    // Already minimised: nothing more is asked of the compositor or posted.
    window->minimise();
    fake->settle();
    EXPECT_EQ(count("minimise"), 1);
    EXPECT_EQ(host.events, std::vector<uint32_t>{events::kWindowMinimise});
    // The compositor refuses a present without a launch's token: still minimised, and saying so.
    for (auto* step : {+[](ShellWindow& w) { w.unMinimise(); }, +[](ShellWindow& w) { w.restore(); }}) {
        step(*window);
        fake->settle();
        EXPECT_TRUE(fake->compositorMinimised);
        EXPECT_TRUE(window->isMinimised());
    }
    // The focus leaving changes nothing; the person picking the window brings it back.
    window->focusChanged(false);
    EXPECT_TRUE(window->isMinimised());
    host.events.clear();
    fake->userPicks();
    EXPECT_FALSE(window->isMinimised());
    EXPECT_EQ(host.events, (std::vector<uint32_t>{events::kLinuxWindowFocusIn, events::kWindowUnMinimise}));
    // A focus that comes while nothing was asked posts only the focus.
    host.events.clear();
    fake->userPicks();
    EXPECT_EQ(host.events, std::vector<uint32_t>{events::kLinuxWindowFocusIn});
    // Minimised again, a launch's token brings it back with the focus.
    window->minimise();
    fake->settle();
    EXPECT_TRUE(window->isMinimised());
    window->focus("launch-token");
    fake->settle();
    EXPECT_FALSE(fake->compositorMinimised);
    EXPECT_FALSE(window->isMinimised());
    EXPECT_EQ(count("minimise"), 2);
}

// ---- Native reports become window events ----

TEST_F(ShellWindowTest, NativeReportsArePostedAsWindowEvents) {
    open({});
    struct Case {
        const char* what;
        std::function<void(ShellWindow&, FakeNativeWindow&)> act;
        std::vector<uint32_t> posted;
    };
    const std::vector<Case> cases = {
        {"close request", [](auto& w, auto&) { w.closeRequested(); }, {events::kLinuxWindowDeleteEvent}},
        {"focus in", [](auto& w, auto&) { w.focusChanged(true); }, {events::kLinuxWindowFocusIn}},
        {"focus out", [](auto& w, auto&) { w.focusChanged(false); }, {events::kLinuxWindowFocusOut}},
        {"maximised", [](auto& w, auto&) { w.maximise(); }, {events::kWindowMaximise}},
        {"restored", [](auto&, auto& f) { f.userRestores(); }, {events::kWindowUnMaximise}},
        {"minimised", [](auto& w, auto&) { w.minimise(); }, {events::kWindowMinimise}},
        {"same size again", [](auto&, auto& f) { f.userResizes(f.surface); }, {}},
        {"a load",
         [](auto&, auto& f) { f.engineLoads(); },
         {events::kLinuxWindowLoadStarted, events::kLinuxWindowLoadCommitted, events::kLinuxWindowLoadFinished}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.events.clear();
        c.act(*window, *fake);
        fake->settle();
        EXPECT_EQ(host.events, c.posted);
    }
}

// ---- Nothing after destroy ----

TEST_F(ShellWindowTest, NothingReachesTheNativeWindowOnceDestroyed) {
    open({});
    window->destroyNow();
    window->destroyNow();  // the shutdown sequence destroys every window still listed
    EXPECT_EQ(host.destroyed, 1);
    const size_t callsAtDestroy = fake->calls.size();
    const size_t eventsAtDestroy = host.events.size();

    ShellWindow& w = *window;
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"restore", [&] { w.restore(); }},
        {"focus", [&] { w.focus("token"); }},
        {"executeScript", [&] { w.executeScript("a()"); }},
        {"directScript", [&] { w.directScript("b()"); }},
        {"close", [&] { w.close(); }},
        {"show", [&] { w.show(); }},
        {"hide", [&] { w.hide(); }},
        {"minimise", [&] { w.minimise(); }},
        {"unMinimise", [&] { w.unMinimise(); }},
        {"maximise", [&] { w.maximise(); }},
        {"unMaximise", [&] { w.unMaximise(); }},
        {"fullscreen", [&] { w.fullscreen(); }},
        {"unFullscreen", [&] { w.unFullscreen(); }},
        {"isMinimised", [&] { EXPECT_FALSE(w.isMinimised()); }},
        {"isMaximised", [&] { EXPECT_FALSE(w.isMaximised()); }},
        {"isFullscreen", [&] { EXPECT_FALSE(w.isFullscreen()); }},
        {"isFocused", [&] { EXPECT_FALSE(w.isFocused()); }},
        {"setTitle", [&] { w.setTitle("t"); }},
        {"size", [&] { EXPECT_EQ(w.size(), Size{}); }},
        {"setSize",
         [&] {
             w.setSize({10, 10});
         }},
        {"setMinSize",
         [&] {
             w.setMinSize({10, 10});
         }},
        {"setMaxSize",
         [&] {
             w.setMaxSize({10, 10});
         }},
        {"disableSizeConstraints", [&] { w.disableSizeConstraints(); }},
        {"enableSizeConstraints", [&] { w.enableSizeConstraints(); }},
        {"resizable", [&] { EXPECT_FALSE(w.resizable()); }},
        {"setResizable", [&] { w.setResizable(false); }},
        {"position", [&] { EXPECT_EQ(w.position(), Point{}); }},
        {"relativePosition", [&] { EXPECT_EQ(w.relativePosition(), Point{}); }},
        {"setPosition",
         [&] {
             w.setPosition({5, 5});
         }},
        {"setRelativePosition",
         [&] {
             w.setRelativePosition({5, 5});
         }},
        {"centre", [&] { w.centre(); }},
        {"moveToArea",
         [&] {
             w.moveToArea({0, 0, 100, 100});
         }},
        {"monitor", [&] { EXPECT_FALSE(w.monitor().has_value()); }},
        {"setAlwaysOnTop", [&] { w.setAlwaysOnTop(true); }},
        {"setFrameless", [&] { w.setFrameless(true); }},
        {"setBackgroundColour",
         [&] {
             w.setBackgroundColour({1, 2, 3, 4});
         }},
        {"zoom", [&] { EXPECT_EQ(w.zoom(), 0.0); }},
        {"setZoom", [&] { w.setZoom(2.0); }},
        {"reload", [&] { w.reload(true); }},
        {"setUrl", [&] { w.setUrl("/other"); }},
        {"setHtml", [&] { w.setHtml("<p>"); }},
        {"openDevTools", [&] { w.openDevTools(); }},
        {"runtimeReady", [&] { w.runtimeReady(); }},
        {"startDrag", [&] { EXPECT_TRUE(w.startDrag().ok()); }},
        {"startResize", [&] { EXPECT_TRUE(w.startResize("se-resize").ok()); }},
        {"create", [&] { w.create(); }},
        // Reports the toolkit might still deliver.
        {"surfaceResized",
         [&] {
             w.surfaceResized({5000, 5000});
         }},
        {"surfaceStateChanged",
         [&] {
             w.surfaceStateChanged({false, true, false});
         }},
        {"webProcessTerminated", [&] { w.webProcessTerminated("crashed"); }},
        {"networkChanged", [&] { w.networkChanged(); }},
    };
    for (const auto& [what, operation] : operations) {
        SCOPED_TRACE(what);
        operation();
        fake->settle();
        EXPECT_EQ(fake->calls.size(), callsAtDestroy) << "last native call: " << fake->calls.back();
    }
    // Only the ready handshake is the page's news, not the window's; no other event was posted.
    for (size_t i = eventsAtDestroy; i < host.events.size(); ++i) {
        EXPECT_EQ(host.events[i], static_cast<uint32_t>(events::kWindowRuntimeReady));
    }
    EXPECT_EQ(host.built, 1);
}

// ---- Scripts before the page is ready ----

TEST_F(ShellWindowTest, ScriptsQueuedBeforeTheReadySignalRunInOrderAfterIt) {
    open({});
    fake->evaluated.clear();
    window->executeScript("first()");
    window->directScript("direct()");  // not held back: the bridge's own scripts go at once
    window->executeScript("second()");
    window->executeScript("third()");
    EXPECT_EQ(fake->evaluated, std::vector<std::string>{"direct()"});

    window->runtimeReady();
    window->executeScript("after()");
    ASSERT_GE(fake->evaluated.size(), 5U);
    // The resizable flag first (the ready steps), then the queue in order, then what came later.
    const std::vector<std::string> tail(fake->evaluated.end() - 4, fake->evaluated.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"first()", "second()", "third()", "after()"}));
    EXPECT_NE(fake->evaluated[1].find("setResizable(true)"), std::string::npos) << fake->evaluated[1];
    EXPECT_EQ(host.events.back(), static_cast<uint32_t>(events::kWindowRuntimeReady));
}

// Ready belongs to the document that said so, and only the server's page can say it: nothing the
// shell runs for the page (event deliveries, the capture script, the bridge's bootstrap) runs in
// a foreign page the window went on to, and a ready signal handled after the next commit counts
// for nothing. What was held waits for the server's page to be ready again.
TEST_F(ShellWindowTest, ScriptsRunOnlyInTheServersPageThatSaidItWasReady) {
    open({});
    const auto seal = [&] {
        const std::string& script = fake->topFrameScript;
        const auto start = script.find("seal=\"") + 6;
        return script.substr(start, script.find('"', start) - start);
    };
    // The top frame posts the signal; the application hands it to a task, which handles it.
    const auto pageSaysReady = [&] {
        host.messages.clear();
        window->scriptMessage(seal() + "quarn:runtime:ready");
        return host.messages;
    };
    const auto ranAfterTheTasks = [&] {
        for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
        return fake->evaluated;
    };
    const std::vector<std::string> ready{"quarn:runtime:ready"};

    fake->engineLoads();
    ASSERT_EQ(pageSaysReady(), ready);
    window->handleMessage("quarn:runtime:ready");
    fake->evaluated.clear();
    window->executeScript("shown()");
    EXPECT_EQ(fake->evaluated, std::vector<std::string>{"shown()"});

    // A link takes the window to a foreign site.
    fake->engineUri = "https://foreign.example/";
    fake->engineLoads();
    fake->evaluated.clear();
    window->executeScript("committed()");
    window->handleEvent(events::kLinuxWindowLoadFinished);  // the bootstrap too
    window->executeScript("location.hash = 'capture';");
    EXPECT_TRUE(pageSaysReady().empty()) << "a foreign page's signal is not heard";
    window->runtimeReady();  // nor does the server page's last signal count for it
    EXPECT_EQ(ranAfterTheTasks(), std::vector<std::string>{});

    // The server's page again, whose signal is handled only after yet another commit.
    fake->engineUri = kServer;
    fake->engineLoads();
    ASSERT_EQ(pageSaysReady(), ready);
    fake->engineLoads();  // a reload
    window->handleMessage("quarn:runtime:ready");
    EXPECT_EQ(ranAfterTheTasks(), std::vector<std::string>{}) << "no document said it was ready";

    // Its own signal: what waited runs in order, after the window's ready steps.
    ASSERT_EQ(pageSaysReady(), ready);
    window->handleMessage("quarn:runtime:ready");
    const std::vector<std::string> ran = ranAfterTheTasks();
    const auto at = [&](const std::string& script) { return std::find(ran.begin(), ran.end(), script) - ran.begin(); };
    ASSERT_LT(at("location.hash = 'capture';"), static_cast<std::ptrdiff_t>(ran.size()));
    EXPECT_LT(at("committed()"), at("location.hash = 'capture';"));
    EXPECT_NE(ran.front().find("setResizable(true)"), std::string::npos) << ran.front();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "core-script"), 0) << "the foreign page's bootstrap is not kept";
}

// Every top-level document has a seal of its own: a message a foreign document sealed, still on
// its way when the server's page commits (the engine runs the old page in another process),
// is not taken as the server's page's.
TEST_F(ShellWindowTest, AMessageSealedInAnEarlierDocumentIsNotTaken) {
    open({});
    const auto seal = [&] {
        const std::string& script = fake->topFrameScript;
        const auto start = script.find("seal=\"") + 6;
        return script.substr(start, script.find('"', start) - start);
    };
    const auto posted = [&](const std::string& message) {
        host.messages.clear();
        window->scriptMessage(message);
        return host.messages;
    };
    fake->engineLoads();
    const std::string server = seal();
    EXPECT_EQ(posted(server + "quarn:hello"), std::vector<std::string>{"quarn:hello"});

    fake->engineUri = "https://foreign.example/";
    fake->engineLoads();
    const std::string foreign = seal();
    EXPECT_NE(foreign, server);
    EXPECT_TRUE(posted(foreign + "quarn:other").empty()) << "a foreign page is not heard";

    fake->engineUri = kServer;
    fake->engineLoads();
    const std::string again = seal();
    EXPECT_NE(again, foreign);
    EXPECT_NE(again, server);
    EXPECT_TRUE(posted(foreign + "quarn:runtime:ready").empty()) << "sealed in the foreign document";
    EXPECT_TRUE(posted(server + "quarn:other").empty()) << "sealed in the server's earlier document";
    EXPECT_EQ(posted(again + "quarn:other"), std::vector<std::string>{"quarn:other"});
}

// A page posting in a loop costs the GUI thread a comparison or a lookup per message, not a task:
// one of each message is on its way at a time (taken again once handled, or once a full queue
// refused it; every event emit is an event of its own), one press in the page moves or resizes
// the window once, and messages for a raw-message handler, which this program has none of, go
// no further.
TEST_F(ShellWindowTest, APageInALoopIsAnsweredOnTheGuiThread) {
    open({});
    fake->engineLoads();
    const std::string& script = fake->topFrameScript;
    const auto start = script.find("seal=\"") + 6;
    const std::string seal = script.substr(start, script.find('"', start) - start);
    using Strings = std::vector<std::string>;
    for (int i = 0; i < 1000; ++i) {
        window->scriptMessage(seal + "quarn:drag:doubleclick");
        window->scriptMessage(seal + "quarn:hello");
        window->scriptMessage(seal + "hello");
        if (i < 3) window->scriptMessage(seal + "quarn:event:emit:tick");
    }
    EXPECT_EQ(host.messages, (Strings{"quarn:drag:doubleclick", "quarn:hello", "quarn:event:emit:tick",
                                      "quarn:event:emit:tick", "quarn:event:emit:tick"}));
    window->handleMessage("quarn:hello");
    host.messages.clear();
    window->scriptMessage(seal + "quarn:hello");
    window->scriptMessage(seal + "quarn:drag:doubleclick");
    EXPECT_EQ(host.messages, Strings{"quarn:hello"});

    host.messages.clear();
    host.refuseMessages = true;
    window->scriptMessage(seal + "quarn:non-client-region:{}");
    host.refuseMessages = false;
    window->scriptMessage(seal + "quarn:non-client-region:{}");
    EXPECT_EQ(host.messages, Strings{"quarn:non-client-region:{}"});

    // Moves and resizes: one per press, however many are asked for and handled.
    host.messages.clear();
    for (int i = 0; i < 100; ++i) {
        window->scriptMessage(seal + "quarn:drag");
        window->handleMessage("quarn:drag");
        window->scriptMessage(seal + "quarn:resize:se-resize");
    }
    window->pointerPressed(1);
    window->scriptMessage(seal + "quarn:resize:se-resize");
    window->scriptMessage(seal + "quarn:drag");
    window->pointerPressed(1);
    window->scriptMessage(seal + "quarn:drag");
    EXPECT_EQ(host.messages, (Strings{"quarn:drag", "quarn:resize:se-resize", "quarn:drag"}));
}

// ---- What every page gets ----

TEST_F(ShellWindowTest, EveryFinishedLoadGetsTheBridgeThenTheWindowsScriptAndStyle) {
    WindowSettings settings;
    settings.js = "window.extra = 1;";
    settings.css = "body { margin: 0 }";
    open(settings);
    fake->engineLoads();  // the server's page is shown
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE("load " + std::to_string(load + 1));
        fake->evaluated.clear();
        window->handleEvent(events::kLinuxWindowLoadFinished);
        // The hook runs at once; the script and style come from the listeners' tasks, through
        // this thread's main loop.
        ASSERT_TRUE(testing::eventually([&] {
            g_main_context_iteration(nullptr, FALSE);
            return fake->evaluated.size() >= 3;
        }));
        EXPECT_EQ(fake->evaluated[0], "core-script");
        const std::vector<std::string> rest(fake->evaluated.begin() + 1, fake->evaluated.end());
        EXPECT_NE(std::find(rest.begin(), rest.end(), settings.js), rest.end());
        EXPECT_EQ(std::count_if(rest.begin(), rest.end(),
                                [](const std::string& s) { return s.find("body { margin: 0 }") != std::string::npos; }),
                  1);
    }
}

TEST_F(ShellWindowTest, KeyBindingsRunAtTheirLevel) {
    WindowSettings settings;
    std::atomic<int> windowRuns{0};
    std::atomic<int> applicationRuns{0};
    std::atomic<int> shadowedRuns{0};
    settings.keyBindings["Ctrl+W"] = [&](Window&) { ++windowRuns; };
    host.bindings["Ctrl+Q"] = [&](Window&) { ++applicationRuns; };
    host.bindings["Ctrl+W"] = [&](Window&) { ++shadowedRuns; };
    open(settings);

    // An application binding runs at once, on this (the GUI) thread.
    window->processKeyBinding("Ctrl+Q");
    EXPECT_EQ(applicationRuns.load(), 1);
    // The window's own binding wins over the application's, and runs on a task.
    window->processKeyBinding("Ctrl+W");
    EXPECT_TRUE(testing::eventually([&] { return windowRuns.load() == 1; }));
    // Undo, unbound anywhere, is the page's edit command.
    fake->evaluated.clear();
    window->processKeyBinding("Ctrl+Z");
    EXPECT_EQ(fake->evaluated, std::vector<std::string>{"document.execCommand('undo')"});
    // A key bound nowhere does nothing.
    window->processKeyBinding("Ctrl+Shift+F12");
    EXPECT_EQ(fake->evaluated.size(), 1U);
    EXPECT_EQ(shadowedRuns.load(), 0);
    EXPECT_EQ(applicationRuns.load(), 1);
}

// ---- The web process dies ----

TEST_F(ShellWindowTest, RecoveryGoesServerPageThenHelpPageThenServerPageAgain) {
    open({});
    struct Step {
        const char* what;
        std::function<void(ShellWindow&, FakeNativeWindow&)> act;
        std::string shown;  // the last load the window asked for
        bool bridge;        // whether the bridge serves the page shown
    };
    const std::string server = std::string("uri ") + kServer;
    const std::vector<Step> steps = {
        {"the server's page loads", [](auto&, auto& f) { f.engineLoads(); }, server, true},
        {"the web process dies",
         [](auto& w, auto& f) {
             w.webProcessTerminated("crashed");
             f.engineLoads();
         },
         server, true},
        {"it dies again at once",
         [](auto& w, auto& f) {
             w.webProcessTerminated("crashed");
             f.engineLoads();
         },
         "html none", false},
        {"the help page's button loads the server's page",
         [](auto&, auto& f) {
             f.engineUri = kServer;
             f.engineLoads();
         },
         "html none", true},
        {"the web process dies once more",
         [](auto& w, auto& f) {
             w.webProcessTerminated("crashed");
             f.engineLoads();
         },
         server, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(*window, *fake);
        ASSERT_FALSE(fake->loads.empty());
        EXPECT_EQ(fake->loads.back(), step.shown);
        EXPECT_EQ(window->bridgeOrigin().has_value(), step.bridge);
    }
}

// Moving about as in a browser: only the keys the page left and the side buttons step through
// the history, and a new window the page asks for goes to the browser, never to a second window.
TEST_F(ShellWindowTest, HistoryStepsAndNewWindowsGoWhereABrowserSendsThem) {
    open({});
    const struct {
        std::function<void(ShellWindow&)> act;
        std::vector<std::string> calls;
    } steps[] = {
        {[](auto& w) { w.keyLeftByPage("Alt+LEFT"); }, {"goBack"}},
        {[](auto& w) { w.keyLeftByPage("Alt+RIGHT"); }, {"goForward"}},
        {[](auto& w) { w.keyLeftByPage("LEFT"); }, {}},
        {[](auto& w) { w.keyLeftByPage("Ctrl+LEFT"); }, {}},
        {[](auto& w) { w.pointerPressed(8); }, {"goBack"}},
        {[](auto& w) { w.pointerPressed(9); }, {"goForward"}},
        {[](auto& w) { w.pointerPressed(1); }, {}},
        {[](auto& w) { w.newWindowRequested("https://example.org/a"); }, {}},
    };
    for (const auto& step : steps) {
        fake->calls.clear();
        step.act(*window);
        std::vector<std::string> history;
        for (const std::string& call : fake->calls) {
            if (call == "goBack" || call == "goForward") history.push_back(call);
        }
        EXPECT_EQ(history, step.calls);
    }
    EXPECT_EQ(host.browserOpens, std::vector<std::string>{"https://example.org/a"});
    EXPECT_EQ(host.built, 1);

    window->destroyNow();
    fake->calls.clear();
    window->keyLeftByPage("Alt+LEFT");
    window->pointerPressed(8);
    EXPECT_TRUE(fake->calls.empty());
}

}  // namespace
}  // namespace ruvo
