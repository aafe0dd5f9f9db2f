#include "core/window/shell_window.h"

#include <algorithm>
#include <utility>

#include "core/log/log.h"
#include "core/log/quote.h"
#include "core/startup/env_lookup.h"
#include "core/tasks/gui_thread.h"
#include "core/tasks/tasks.h"
#include "core/window/key_bindings.h"
#include "core/window/origin.h"
#include "core/window/window_events.h"
#include "core/window/window_url.h"
#include "core/window/zoom.h"

namespace ruvo {

namespace {

uint32_t loadEventId(LoadStep step) {
    switch (step) {
        case LoadStep::Started:
            return events::kLinuxWindowLoadStarted;
        case LoadStep::Redirected:
            return events::kLinuxWindowLoadRedirected;
        case LoadStep::Committed:
            return events::kLinuxWindowLoadCommitted;
        case LoadStep::Finished:
            return events::kLinuxWindowLoadFinished;
    }
    return events::kLinuxWindowLoadFinished;
}

// The debouncers fire on the GUI thread, where the resize reports that trigger them arrive.
Debouncer::Timer mainLoopTimer() {
    return [](std::chrono::milliseconds delay, std::function<void()> fire) {
        addTimeoutSource(gui_priority::kTimer, delay, std::move(fire));
    };
}

std::string devServerUrl() {
    return startup::processEnv()("FRONTEND_DEVSERVER_URL");
}

}  // namespace

ShellWindow::ShellWindow(WindowHost& host, std::unique_ptr<NativeWindow> native, uint32_t id, WindowSettings settings)
    : host_(host),
      native_(std::move(native)),
      id_(id),
      settings_(withDefaults(std::move(settings), id)),
      trust_(settings_.url),
      pending_([this](const std::string& script) { onGui([this, &script] { runForPage(script); }); }),
      constraints_({settings_.minWidth, settings_.minHeight}, {settings_.maxWidth, settings_.maxHeight}),
      title_(settings_.title),
      frameless_(settings_.frameless),
      resizable_(settings_.resizable),
      alwaysOnTop_(settings_.alwaysOnTop),
      hidden_(settings_.hidden) {}

std::shared_ptr<ShellWindow> ShellWindow::make(WindowHost& host, std::unique_ptr<NativeWindow> native, uint32_t id,
                                               WindowSettings settings) {
    auto window = std::make_shared<ShellWindow>(host, std::move(native), id, std::move(settings));
    window->init();
    return window;
}

// The native window's toolkit objects are released by destroyNow on the GUI thread; a window
// that was built is always destroyed before its last owner lets go (closing, or the shutdown
// sequence).
ShellWindow::~ShellWindow() = default;

void ShellWindow::init() {
    std::weak_ptr<ShellWindow> weak = weak_from_this();
    // Every Linux window event also raises its common counterpart for the same window.
    for (uint32_t linux :
         {events::kLinuxWindowDeleteEvent, events::kLinuxWindowFocusIn, events::kLinuxWindowFocusOut,
          events::kLinuxWindowDidMove, events::kLinuxWindowDidResize, events::kLinuxWindowLoadFinished}) {
        const uint32_t common = *events::commonForLinuxWindowEvent(linux);
        hub_.on(linux, [weak, common](WindowEvent&) {
            if (auto self = weak.lock()) self->host_.postWindowEvent(self->id_, common);
        });
    }
    // Closing: nothing registers a hook for it, so it always goes ahead.
    hub_.on(events::kWindowClosing, [weak](WindowEvent&) {
        auto self = weak.lock();
        if (!self) return;
        (void)runOnGuiThread([&self] { self->destroyNow(); });
        self->host_.forgetWindow(self->id_);
    });
}

bool ShellWindow::usable() const {
    if (!built_.load()) return false;
    std::shared_lock lock(destroyedMutex_);
    return !destroyed_;
}

// ---- Creation and closing ----

void ShellWindow::create() {
    host_.waitForActivation();
    auto self = shared_from_this();
    // A window whose build comes after the loop has ended is never built.
    (void)runOnGuiThread([&self] { self->build(); });
}

void ShellWindow::build() {
    assertGuiThread();
    {
        std::shared_lock lock(destroyedMutex_);
        if (destroyed_ || nativeBuilt_) return;
    }
    resizeDebouncer_ = std::make_unique<Debouncer>(debounceDelay(settings_), mainLoopTimer());
    moveDebouncer_ = std::make_unique<Debouncer>(debounceDelay(settings_), mainLoopTimer());
    native_->build(weak_from_this(), seal_.topFrameScript());
    nativeBuilt_ = true;
    host_.nativeWindowBuilt(id_);

    if (!frameless_) native_->setTitle(title_);
    applyAlwaysOnTop();
    built_ = true;  // from here the page operations below may post scripts
    applyResizable();
    applySizeHints();
    native_->setDefaultSize({settings_.width, settings_.height});
    native_->setZoom(zoom::initial(settings_.zoom));
    if (settings_.backgroundType != BackgroundType::Solid) native_->setBackground(settings_.background);
    applyFrameless();

    place();
    applyStartState();
    loadUrl();

    std::weak_ptr<ShellWindow> weak = weak_from_this();
    hub_.registerHook(events::kLinuxWindowLoadFinished, [weak](WindowEvent&) {
        // Built anew for every load: the page's half of the bridge must match the window's
        // settings as they are now.
        if (auto self = weak.lock()) {
            self->trustedPageScript(self->host_.coreScript(self->settings_.enableFileDrop, self->frameless_.load(),
                                                           self->resizable_.load()));
        }
    });
    hub_.on(events::kLinuxWindowLoadFinished, [weak](WindowEvent&) {
        auto self = weak.lock();
        if (!self) return;
        if (!self->settings_.js.empty()) self->trustedPageScript(self->settings_.js);
        if (!self->settings_.css.empty()) {
            self->trustedPageScript(
                "(function() { var style = document.createElement('style'); "
                "style.appendChild(document.createTextNode('" +
                self->settings_.css + "')); document.head.appendChild(style); })();");
        }
    });

    if (!settings_.html.empty()) native_->loadHtml(settings_.html, "quarn://");
    if (!hidden_) {
        native_->present("");
        applyAlwaysOnTop();
        place();
    }
    if (settings_.openInspectorOnStart) native_->showInspector();
}

void ShellWindow::close() {
    if (!usable()) return;
    host_.postWindowEvent(id_, events::kWindowClosing);
}

void ShellWindow::destroyNow() {
    assertGuiThread();
    {
        std::unique_lock lock(destroyedMutex_);
        if (destroyed_) return;
        destroyed_ = true;
    }
    if (!nativeBuilt_) return;  // never built
    nativeBuilt_ = false;
    // A closing window reports nothing more: without this, a resize still in its debounce would
    // be posted for a window that is gone. The native window stops its own reports.
    resizeDebouncer_.reset();
    moveDebouncer_.reset();
    native_->destroy();
    host_.nativeWindowDestroyed(id_);
}

// ---- Loading, failed loads and the web process ----

void ShellWindow::loadUrl() {
    auto resolved = resolveWindowUrl(settings_.url, devServerUrl());
    if (!resolved.ok()) log::layer().fatal(resolved.error());
    serverUrl_ = *resolved;
    retry_.cancel();  // this load replaces any retry still waiting
    trust_.serverLoadStarted();
    // The address as the engine writes it (a path "/" added, say), to know the failure page's
    // link when it is followed.
    const std::string pending = native_->loadUri(*resolved);
    serverUri_ = pending.empty() ? serverUrl_ : pending;
}

void ShellWindow::loadAddress(const std::string& url) {
    // A page's bad address is the page's error, not a reason to end the shell: it is logged and
    // nothing is loaded.
    auto resolved = resolveWindowUrl(url, devServerUrl());
    if (!resolved.ok()) {
        log::layer().error("in window '" + settings_.name + "': " + log::pageText(resolved.error().text()));
        return;
    }
    (void)native_->loadUri(*resolved);
}

bool ShellWindow::loadFailed(const FailedLoad& failure) {
    const std::optional<LoadFailure> cause =
        failure.certificate ? LoadFailure::UntrustedCertificate : classifyLoadError(failure.domain, failure.code);
    if (!cause) return false;  // replaced or stopped: nothing failed
    loadFailed_ = true;
    // Only the server's own pages get the shell's page; a foreign page's failure stays the
    // engine's to show.
    const bool servers = failure.uri == serverUrl_ || sameOrigin(failure.uri, originOf(serverUrl_)) ||
                         sameOrigin(failure.uri, trust_.current());
    if (!servers) return false;
    const std::optional<ServerRetry::Plan> retry = retry_.failed(*cause);
    logLoadFailure(log::layer(), settings_.name, failure.uri, *cause, failure.message,
                   retry ? std::optional(retry->pause) : std::nullopt);
    postToGuiThread([self = shared_from_this(), cause = *cause] {
        if (self->usable()) self->showFailurePage(cause);
    });
    if (retry) {
        addTimeoutSource(gui_priority::kTimer, retry->pause, [weak = weak_from_this(), ticket = retry->ticket] {
            auto self = weak.lock();
            if (self && self->usable() && self->retry_.due(ticket)) self->loadUrl();
        });
    }
    return true;
}

void ShellWindow::showFailurePage(LoadFailure cause) {
    failurePageLoading_ = true;
    // Plain HTML without a base address: the page has no origin the window trusts, so it gets
    // no bridge, and its button is an ordinary link to the server's address.
    native_->loadHtml(loadFailurePage(serverUrl_, cause), std::nullopt);
}

void ShellWindow::networkChanged() {
    // A network that came or went may be the one the server is on: try now rather than at the
    // end of the pause.
    if (nativeBuilt_ && retry_.retryOnNetworkChange()) loadUrl();
}

void ShellWindow::loadStep(LoadStep step) {
    if (nativeBuilt_) {
        switch (step) {
            case LoadStep::Started: {
                loadFailed_ = false;
                // The document this load makes gets a seal of its own before it exists: what the
                // page shown now (perhaps a foreign one) sealed opens nothing once it is gone.
                native_->setTopFrameScript(seal_.loadStarted());
                // The failure page's button: a load of the server's address like the first one,
                // so that a redirect of it is followed as then.
                const std::string uri = native_->uri();
                if (showingFailurePage_ && !uri.empty() && (uri == serverUri_ || uri == serverUrl_)) {
                    retry_.cancel();
                    trust_.serverLoadStarted();
                }
                break;
            }
            case LoadStep::Redirected:
                trust_.redirected();
                break;
            case LoadStep::Committed:
                // Reported before the page's scripts can reach the scheme handler, so the origin
                // is settled before the page's first bridge request is checked against it.
                trust_.committed(native_->uri(), log::layer());
                // Another document: what the shell runs for the page waits for its ready signal,
                // and only its own seal opens messages.
                pending_.documentChanged();
                seal_.committed();
                pressUsed_ = false;
                showingFailurePage_ = failurePageLoading_;
                failurePageLoading_ = false;
                break;
            case LoadStep::Finished:
                trust_.finished();
                // The server's page is back: the next failure or death starts from the beginning.
                if (!loadFailed_ && trust_.bridgeOrigin() && !trust_.current().empty() &&
                    sameOrigin(trust_.shownPage(), trust_.current())) {
                    retry_.succeeded();
                    recovery_.loadSucceeded();
                }
                break;
        }
    }
    host_.postWindowEvent(id_, loadEventId(step));
}

void ShellWindow::webProcessTerminated(const std::string& reason) {
    const WebProcessRecovery::Action action = recovery_.terminated(WebProcessRecovery::Clock::now());
    logWebProcessTerminated(log::layer(), settings_.name, reason, action);
    if (action == WebProcessRecovery::Action::Nothing) return;
    postToGuiThread([self = shared_from_this(), action] {
        if (!self->usable()) return;
        if (action == WebProcessRecovery::Action::ReloadServerPage) {
            self->loadUrl();
        } else {
            self->showFailurePage(LoadFailure::Crashed);
        }
    });
}

PermissionAnswer ShellWindow::permissionRequested(const PermissionQuery& query) {
    return decidePermission(query, trust_, settings_.permissions);
}

// ---- What the page posts and the keys it leaves ----

std::optional<std::string> ShellWindow::acceptedMessage(const std::string& posted) {
    // Only the top frame seals what it posts: the rest came from a frame inside the page.
    std::optional<std::string> message = seal_.open(posted);
    if (!message) {
        if (posted.starts_with("quarn:") && frameRefusalLogged_.first(trust_.shownPage())) {
            log::layer().warn("Ignored control message from a frame inside the page",
                              {{"message", log::PageText{posted}}});
        }
        return std::nullopt;
    }
    // The committed page, not the web view's current address: that one already names the
    // target of a navigation that has only started, while the old page still runs and posts.
    if (trust_.trustsShownPage()) return message;
    // Anything else goes to a raw-message handler, which this program does not have.
    if (message->starts_with("quarn:")) {
        const std::string page = trust_.shownPage();
        if (!refusalLogged_.first(page)) return std::nullopt;
        const std::string origin = originOf(page);
        log::layer().warn(
            "Ignored control message from a page on another origin",
            {{"origin", log::PageText{origin.empty() ? page : origin}}, {"message", log::PageText{*message}}});
    }
    return std::nullopt;
}

void ShellWindow::scriptMessage(const std::string& posted) {
    // Judged on the GUI thread, so the page looked at is the one shown when the engine reported
    // the message, not whatever is shown once a task gets to it.
    auto accepted = acceptedMessage(posted);
    if (!accepted) return;
    // Decided here, at the cost of a comparison, what would otherwise cost a task and its
    // wake-ups: a page posting in a loop must not keep the GUI thread from the engine's work.
    // Other messages belong to a raw-message handler, which this program does not have.
    if (!accepted->starts_with("quarn:")) return;
    if (*accepted == "quarn:drag" || accepted->starts_with("quarn:resize:")) {
        if (pressUsed_) return;
        pressUsed_ = true;
    }
    // The ready signal counts for this document, even when a task handles it after the next.
    if (*accepted == kRuntimeReadyMessage) pending_.readySignalled();
    // One of each on its way: a page posting the same message in a loop costs one lookup each.
    if (!onTheirWay_.add(*accepted)) return;
    if (!host_.postWindowMessage(id_, *accepted)) onTheirWay_.done(*accepted);
}

void ShellWindow::pointerPressed(unsigned button) {
    pressUsed_ = false;
    historyButton(button);
}

void ShellWindow::keyPressed(std::string accelerator) {
    host_.postKeyEvent(id_, std::move(accelerator));
}

void ShellWindow::processKeyBinding(const std::string& accelerator) {
    assertGuiThread();
    // Windows of this shell carry no menu, so the menu level never matches.
    static const KeyBindingMap kNoMenu;
    const KeyBindingMatch match = lookupKeyBinding(kNoMenu, settings_.keyBindings, host_.keyBindings(), accelerator);
    switch (match.level) {
        case KeyBindingLevel::Menu:
        case KeyBindingLevel::Application:
            (*match.action)(*this);
            break;
        case KeyBindingLevel::Window:
            spawnTask([self = shared_from_this(), action = *match.action] { action(*self); });
            break;
        case KeyBindingLevel::BuiltIn:
            directScript(match.script);
            break;
        case KeyBindingLevel::None:
            break;
    }
}

// ---- Events ----

void ShellWindow::closeRequested() {
    // The closing sequence decides, not the toolkit.
    host_.postWindowEvent(id_, events::kLinuxWindowDeleteEvent);
}

void ShellWindow::focusChanged(bool focused) {
    host_.postWindowEvent(id_, focused ? events::kLinuxWindowFocusIn : events::kLinuxWindowFocusOut);
    // A window with the keyboard focus is not minimised, whatever the page asked.
    if (!focused || !minimiseRequested_) return;
    minimiseRequested_ = false;
    surfaceStateChanged(native_->state());
}

void ShellWindow::surfaceResized(Size size) {
    if (!nativeBuilt_ || !surfaceTracker_.sizeChanged(size.width, size.height)) return;
    enforceMaxSize();
    resizeDebouncer_->trigger([host = &host_, id = id_] { host->postWindowEvent(id, events::kLinuxWindowDidResize); });
}

void ShellWindow::surfaceStateChanged(SurfaceState state) {
    if (!nativeBuilt_) return;
    state.minimised = state.minimised || minimiseRequested_;
    const bool restored = surfaceTracker_.leavesEnlargedState(state);
    for (uint32_t event : surfaceTracker_.stateReported(state)) host_.postWindowEvent(id_, event);
    // The title bar, a double click or the window manager's keys restore a window without the
    // page's calls, which bring the limits set aside for maximise and full screen back.
    if (restored && constraints_.saved()) reapplyConstraints();
}

void ShellWindow::defaultSizeChanged() {
    if (nativeBuilt_) enforceMaxSize();
}

void ShellWindow::handleEvent(uint32_t eventId) {
    std::weak_ptr<ShellWindow> weak = weak_from_this();
    hub_.handle(
        eventId, [](std::function<void()> fn) { spawnTask(std::move(fn)); },
        [weak](std::string_view name) {
            if (auto self = weak.lock()) self->executeScript(events::windowEventScript(name));
        });
}

void ShellWindow::handleMessage(const std::string& message) {
    handleControlMessage(*this, message);
    onTheirWay_.done(message);
}

void ShellWindow::filesDropped(const std::vector<std::string>& files, const std::string& details) {
    WindowEvent event(events::kWindowFilesDropped);
    event.droppedFiles = files;
    event.dropTargetDetails = details;
    hub_.callListeners(event);
}

void ShellWindow::emitEvent(std::string name) {
    host_.emitEvent(std::move(name), settings_.name);
}

// ---- Scripts ----

void ShellWindow::executeScript(const std::string& script) {
    if (!usable()) return;
    pending_.submit(script);
}

void ShellWindow::directScript(const std::string& script) {
    if (!usable()) return;
    postToGuiThread([self = shared_from_this(), script] { self->evaluate(script); });
}

void ShellWindow::trustedPageScript(const std::string& script) {
    if (!usable()) return;
    postToGuiThread([self = shared_from_this(), script] {
        if (self->trust_.trustsShownPage()) self->evaluate(script);
    });
}

void ShellWindow::evaluate(const std::string& script) {
    if (!usable() || !nativeBuilt_) return;
    native_->evaluate(script);
}

void ShellWindow::runForPage(const std::string& script) {
    // Handed over for a ready document, but another one may have been committed since: the
    // script then waits for the next ready one like any other.
    if (pending_.ready()) {
        evaluate(script);
    } else {
        pending_.submit(script);
    }
}

void ShellWindow::runtimeReady() {
    std::optional<std::vector<std::string>> queued = pending_.markReady();
    if (!queued) return;  // the document that said so is no longer shown
    host_.postWindowEvent(id_, events::kWindowRuntimeReady);
    onGui([this] { applyResizable(); });
    for (const std::string& script : *queued) onGui([this, &script] { runForPage(script); });
}

}  // namespace ruvo
