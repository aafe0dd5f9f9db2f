/*
 * Replaces unset settings with defaults and builds the main window's record. Zero or an empty
 * string counts as unset.
 */
#include "core/window/window_settings.h"

#include <utility>

#include "core/window/zoom.h"

namespace ruvo {

std::string windowName(const WindowSettings& settings, uint32_t id) {
    return settings.name.empty() ? "window-" + std::to_string(id) : settings.name;
}

WindowSettings withDefaults(WindowSettings s, uint32_t id) {
    // The name comes first because the title falls back to it: with id 3 and both empty, both
    // become "window-3".
    s.name = windowName(s, id);
    if (s.title.empty()) s.title = s.name;
    if (s.width == 0) s.width = kDefaultWidth;
    if (s.height == 0) s.height = kDefaultHeight;
    if (s.url.empty()) s.url = "/";
    s.zoom = zoom::initial(s.zoom);
    return s;
}

std::chrono::milliseconds debounceDelay(const WindowSettings& settings) {
    return settings.debounceMs == 0 ? kDefaultDebounce : std::chrono::milliseconds(settings.debounceMs);
}

// Leaves name and zoom unset, so `withDefaults` still has to fill them; the title stays "RUVO".
WindowSettings mainWindowSettings(std::string url) {
    WindowSettings s;
    s.title = "RUVO";
    s.width = 520;
    s.height = 720;
    s.minWidth = 360;
    s.minHeight = 420;
    // Opaque #14161a. With the solid background type it is kept but not applied at creation.
    s.background = Rgba{0x14, 0x16, 0x1a, 0xff};
    s.url = std::move(url);
    return s;
}

}  // namespace ruvo
