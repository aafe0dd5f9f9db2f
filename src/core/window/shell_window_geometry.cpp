// ShellWindow: state, size limits, placement and appearance.
#include <algorithm>

#include "core/log/quote.h"
#include "core/window/shell_window.h"

namespace ruvo {

// ---- State ----

void ShellWindow::show() {
    // Only a built window has a page that can ask for this; before, the build shows it anyway.
    onGui([this] {
        hidden_ = false;
        native_->present("");
        applyAlwaysOnTop();
        if (lastPosition_) native_->move(*lastPosition_);
    });
}

void ShellWindow::hide() {
    onGui([this] {
        hidden_ = true;
        if (auto at = native_->position()) lastPosition_ = at;
        native_->hide();
    });
}

void ShellWindow::focus(const std::string& activationToken) {
    onGui([this, &activationToken] { native_->present(activationToken); });
}

void ShellWindow::minimise() {
    onGui([this] {
        if (currentState().minimised) return;
        native_->minimise();
        // GNOME's compositor minimises every window that asks; as no state change will ever say
        // so on Wayland, the request stands for it.
        if (!native_->reportsMinimise()) {
            minimiseRequested_ = true;
            surfaceStateChanged(native_->state());
        }
    });
}

// On Wayland the compositor brings a minimised window back only for a request carrying a token
// from the person's own input (a launcher's, see focus()): this present is refused there, the
// window stays minimised and says so, and comes back when the person picks it.
void ShellWindow::unMinimise() {
    onGui([this] { native_->present(""); });
}

void ShellWindow::maximise() {
    onGui([this] {
        if (currentState().maximised) return;
        constraints_.setAside();
        native_->maximise();
    });
}

void ShellWindow::unMaximise() {
    onGui([this] {
        if (!currentState().maximised) return;
        reapplyConstraints();
        native_->unmaximise();
    });
}

void ShellWindow::fullscreen() {
    onGui([this] {
        if (currentState().fullscreen) return;
        constraints_.setAside();
        native_->fullscreen();
    });
}

void ShellWindow::unFullscreen() {
    onGui([this] {
        if (!currentState().fullscreen) return;
        reapplyConstraints();
        native_->unfullscreen();
        native_->unmaximise();
    });
}

void ShellWindow::restore() {
    onGui([this] {
        const SurfaceState state = currentState();
        if (state.minimised) {
            native_->present("");
        } else if (state.fullscreen) {
            reapplyConstraints();
            native_->unfullscreen();
            native_->unmaximise();
        } else if (state.maximised) {
            reapplyConstraints();
            native_->unmaximise();
        }
    });
}

SurfaceState ShellWindow::currentState() {
    SurfaceState state = native_->state();
    state.minimised = state.minimised || minimiseRequested_;
    return state;
}

bool ShellWindow::isMinimised() {
    return queryGui<bool>([this] { return currentState().minimised; });
}

bool ShellWindow::isMaximised() {
    return queryGui<bool>([this] {
        const SurfaceState state = currentState();
        return state.maximised && !state.fullscreen;
    });
}

bool ShellWindow::isFullscreen() {
    return queryGui<bool>([this] { return currentState().fullscreen; });
}

bool ShellWindow::isFocused() {
    return queryGui<bool>([this] { return native_->active(); });
}

void ShellWindow::applyStartState() {
    switch (settings_.startState) {
        case StartState::Normal:
            break;
        case StartState::Minimised:
            native_->minimise();
            break;
        case StartState::Maximised:
            constraints_.setAside();
            native_->maximise();
            break;
        case StartState::Fullscreen:
            constraints_.setAside();
            native_->fullscreen();
            break;
    }
}

// ---- Size and its limits ----

Size ShellWindow::size() {
    return queryGui<Size>([this] { return native_->size(); });
}

void ShellWindow::setSize(Size s) {
    onGui([this, s] {
        // Never past the maximum; while maximised the constraints are set aside and the size is
        // the one to return to.
        native_->setDefaultSize(constraints_.capped(s));
    });
}

void ShellWindow::setMinSize(Size s) {
    onGui([this, s] {
        constraints_.setMin(s);
        if (!constraints_.saved()) applySizeHints();
    });
}

void ShellWindow::setMaxSize(Size s) {
    onGui([this, s] {
        constraints_.setMax(s);
        enforceMaxSize();
    });
}

void ShellWindow::disableSizeConstraints() {
    // A 0 x 0 minimum makes no size request, so the existing request stays; the maximum is held
    // by enforceMaxSize, which then finds none.
    onGui([this] { constraints_.setAside(); });
}

void ShellWindow::enableSizeConstraints() {
    onGui([this] { reapplyConstraints(); });
}

void ShellWindow::applySizeHints() {
    const Size min = constraints_.min();
    if (SizeConstraints::appliesAsMinimum(min)) native_->setMinimumSize(min);
    // The toolkit has no maximum size for a window: enforceMaxSize holds it whenever the size
    // changes.
    enforceMaxSize();
}

void ShellWindow::enforceMaxSize() {
    // Nothing tells the window manager or the toolkit about a maximum (GTK 4 dropped size hints
    // from its API). Instead every size change is checked here (the surface reports each one,
    // whoever caused it: the user, the window manager, a page call) and a window that has grown
    // past its maximum is given the capped size back: as its default size, which the toolkit
    // applies on its next layout, and to the surface straight away, because a size the window
    // manager chose (an interactive resize, a client's resize request) stays until someone sets
    // another. Maximised and full-screen windows are left as the window manager made them.
    if (!SizeConstraints::appliesAsMaximum(constraints_.max())) return;
    const SurfaceState state = currentState();
    if (state.maximised || state.fullscreen) return;
    // The surface has the newest size; the widget learns it only at its next allocation. Where
    // the surface also holds the toolkit's shadow (Wayland), the default size is the window's:
    // the toolkit keeps it up with the compositor's resizes, and reports each (defaultSizeChanged).
    const std::optional<Size> surface = native_->surfaceIncludesDecorations() ? std::nullopt : native_->surfaceSize();
    const Size now = surface.value_or(native_->defaultSize());
    const Size capped = constraints_.capped(now);
    if (capped == now) return;
    native_->setDefaultSize(capped);
    if (surface) native_->resizeSurface(capped);
}

void ShellWindow::reapplyConstraints() {
    auto [min, max] = constraints_.reapply();
    if (SizeConstraints::appliesAsMinimum(min)) {
        native_->setMinimumSize(min);
        // Grow the window to the minimum when it is smaller.
        const Size now = native_->defaultSize();
        if (now.width < min.width || now.height < min.height) {
            native_->setDefaultSize({std::max(now.width, min.width), std::max(now.height, min.height)});
        }
    }
    if (SizeConstraints::appliesAsMaximum(max)) enforceMaxSize();
}

bool ShellWindow::resizable() {
    return queryGui<bool>([this] { return native_->resizable(); });
}

void ShellWindow::setResizable(bool on) {
    onGui([this, on] {
        resizable_ = on;
        applyResizable();
    });
}

void ShellWindow::applyResizable() {
    const bool on = resizable_.load();
    native_->setResizable(on);
    // The page is told through the resizable segment of its half of the bridge.
    directScript(std::string("if(window._quarn&&window._quarn.setResizable)window._quarn.setResizable(") +
                 (on ? "true" : "false") + ");");
}

Status ShellWindow::startDrag() {
    onGui([this] { native_->beginMove(); });
    return {};
}

Status ShellWindow::startResize(std::string_view edgeName) {
    auto edge = resizeEdgeByName(edgeName);
    if (!edge) return Error("unknown resize border: " + log::pageText(edgeName));
    onGui([this, edge = *edge] { native_->beginResize(edge); });
    return {};
}

void ShellWindow::setNonClientRegions(std::vector<NonClientRegion> regions) {
    // Linux has no non-client hit testing to feed: the regions are accepted and ignored.
    (void)regions;
}

// ---- Placement ----

std::optional<Rect> ShellWindow::monitorGeometry() {
    auto shown = native_->monitor();  // none before the window has a surface
    if (!shown) return std::nullopt;
    return shown->geometry;
}

Point ShellWindow::position() {
    return queryGui<Point>([this] { return native_->position().value_or(Point{}); });
}

Point ShellWindow::relativePosition() {
    return queryGui<Point>([this] {
        const auto at = native_->position();
        const auto area = monitorGeometry();
        if (!at || !area) return Point{};
        return Point{at->x - area->x, at->y - area->y};
    });
}

void ShellWindow::setPosition(Point p) {
    onGui([this, p] { moveReachably(p); });
}

void ShellWindow::setRelativePosition(Point p) {
    onGui([this, p] {
        const auto area = monitorGeometry();
        if (!area) return;
        moveReachably(offsetIn(*area, p));
    });
}

void ShellWindow::moveReachably(Point p) {
    // A page can ask for any position; one off every screen would leave a window nobody can
    // see or grab.
    native_->move(keptReachable(p, native_->size(), native_->screens()));
}

void ShellWindow::centre() {
    onGui([this] {
        const auto area = monitorGeometry();
        if (!area) return;
        native_->move(centredIn(*area, native_->size()));
    });
}

void ShellWindow::moveToArea(Rect area) {
    onGui([this, area] { native_->move(centredIn(area, native_->size())); });
}

std::optional<MonitorInfo> ShellWindow::monitor() {
    return queryGui<std::optional<MonitorInfo>>([this] { return native_->monitor(); });
}

void ShellWindow::place() {
    const auto monitor = monitorGeometry();
    if (!monitor) return;
    // Windows on a named screen are not supported here: every window is placed on its own monitor.
    const Point at = settings_.initialPosition == InitialPosition::Centred
                         ? centredIn(*monitor, native_->size())
                         : offsetIn(*monitor, {settings_.x, settings_.y});
    native_->move(at);
}

// ---- Appearance ----

void ShellWindow::setAlwaysOnTop(bool on) {
    onGui([this, on] {
        alwaysOnTop_ = on;
        native_->setKeepAbove(on);
    });
}

void ShellWindow::applyAlwaysOnTop() {
    // A window that is not mapped yet has nothing to ask the window manager about: show()
    // applies it again.
    if (alwaysOnTop_ || native_->mapped()) native_->setKeepAbove(alwaysOnTop_);
}

void ShellWindow::setTitle(const std::string& title) {
    onGui([this, &title] {
        title_ = title;
        if (!frameless_) native_->setTitle(title);
    });
}

void ShellWindow::setFrameless(bool on) {
    onGui([this, on] {
        frameless_ = on;
        applyFrameless();
        // The title was not set while frameless.
        if (!on) native_->setTitle(title_);
    });
}

bool ShellWindow::frameless() {
    return frameless_.load();
}

void ShellWindow::applyFrameless() {
    const bool on = frameless_.load();
    native_->setFrameless(on);
    directScript(std::string("if(window._quarn&&window._quarn.flags)window._quarn.flags.frameless=") +
                 (on ? "true" : "false") + ";");
}

void ShellWindow::setBackgroundColour(Rgba c) {
    onGui([this, c] { native_->setBackground(c); });
}

// ---- The page ----

double ShellWindow::zoom() {
    return queryGui<double>([this] { return native_->zoom(); });
}

void ShellWindow::setZoom(double factor) {
    onGui([this, factor] { native_->setZoom(factor); });
}

void ShellWindow::reload(bool bypassCache) {
    onGui([this, bypassCache] { native_->reload(bypassCache); });
}

void ShellWindow::setUrl(const std::string& url) {
    onGui([this, &url] { loadAddress(url); });
}

void ShellWindow::setHtml(const std::string& html) {
    onGui([this, &html] { native_->loadHtml(html, "quarn://"); });
}

void ShellWindow::openDevTools() {
    onGui([this] { native_->showInspector(); });
}

}  // namespace ruvo
