// The screen list the page can ask about: one record per monitor of the display, laid out
// relative to each other, read by the Screens object and by a window's move to another screen.
#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/page_objects/screen_record.h"
#include "core/window/placement.h"

namespace ruvo::page_objects {

// The records of the display's monitors, in the display's order: ids "0", "1", ..., the first
// monitor primary, then laid out by layoutScreens.
std::vector<ScreenRecord> buildScreenList(const std::vector<MonitorInfo>& monitors);

// The layout step. The display already reports monitors in device-independent coordinates,
// placed as the user arranged them, so a screen keeps its reported position unless it overlaps
// a screen placed before it. That happens for mirrored outputs and for displays that report
// every monitor at 0,0 (Wayland compositors that do not tell clients where outputs are): such a
// screen is moved to the right of everything placed so far, its top aligned with the primary
// screen's, so that no two screens of the list share a point and a position names one screen.
// Work areas move with their screen. Exactly the first screen is primary.
void layoutScreens(std::vector<ScreenRecord>& screens);

// The application's screen list: replaced when the application starts, read by lookups that may
// run alongside each other.
class ScreenList {
public:
    void replace(std::vector<ScreenRecord> screens);
    [[nodiscard]] std::vector<ScreenRecord> all() const;
    [[nodiscard]] std::optional<ScreenRecord> primary() const;
    // Exact match of the id text.
    [[nodiscard]] std::optional<ScreenRecord> byId(const std::string& id) const;
    // Nothing for a negative index or one past the end.
    [[nodiscard]] std::optional<ScreenRecord> byIndex(int64_t index) const;

private:
    mutable std::shared_mutex mu_;  // guards screens_
    std::vector<ScreenRecord> screens_;
};

}  // namespace ruvo::page_objects
