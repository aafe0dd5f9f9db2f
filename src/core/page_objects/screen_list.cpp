/*
 * Builds screen records from the display's monitors, separates those that overlap, and keeps the
 * result in a list guarded by a reader-writer lock. Lookups share the lock and hand out copies, so
 * a caller's record stays usable, though possibly outdated, after the list is replaced.
 */
#include "core/page_objects/screen_list.h"

#include <algorithm>
#include <mutex>

namespace ruvo::page_objects {

namespace {

bool overlaps(const Rect& a, const Rect& b) {
    // The comparisons are strict, so screens that merely touch do not overlap: one spanning x 0 to
    // 1920 and one starting at 1920 both stay put.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

std::vector<ScreenRecord> buildScreenList(const std::vector<MonitorInfo>& monitors) {
    std::vector<ScreenRecord> screens;
    screens.reserve(monitors.size());
    for (size_t i = 0; i < monitors.size(); ++i) screens.push_back(screenFromMonitor(monitors[i], std::to_string(i)));
    layoutScreens(screens);
    return screens;
}

void layoutScreens(std::vector<ScreenRecord>& screens) {
    for (size_t i = 0; i < screens.size(); ++i) {
        ScreenRecord& s = screens[i];
        s.isPrimary = i == 0;
        const auto placed = screens.begin() + static_cast<std::ptrdiff_t>(i);
        // Compares only with earlier screens, at their final positions. The first has none before
        // it and never moves; a later one can collide with a screen that was itself moved.
        if (std::none_of(screens.begin(), placed,
                         [&](const ScreenRecord& p) { return overlaps(p.bounds, s.bounds); })) {
            continue;
        }
        // Example: three 1920 wide monitors all reported at 0,0 end up at x 0, 1920 and 3840.
        int right = screens[0].bounds.x + screens[0].bounds.width;
        for (auto it = screens.begin(); it != placed; ++it) right = std::max(right, it->bounds.x + it->bounds.width);
        // Both offsets are taken before the bounds change, so the work area shifts by the same
        // amount and keeps its place within the screen.
        const int dx = right - s.bounds.x;
        const int dy = screens[0].bounds.y - s.bounds.y;
        s.bounds.x += dx;
        s.bounds.y += dy;
        s.workArea.x += dx;
        s.workArea.y += dy;
    }
}

void ScreenList::replace(std::vector<ScreenRecord> screens) {
    std::unique_lock lock(mu_);
    screens_ = std::move(screens);
}

std::vector<ScreenRecord> ScreenList::all() const {
    std::shared_lock lock(mu_);
    return screens_;
}

std::optional<ScreenRecord> ScreenList::primary() const {
    std::shared_lock lock(mu_);
    for (const ScreenRecord& s : screens_) {
        if (s.isPrimary) return s;
    }
    return std::nullopt;
}

std::optional<ScreenRecord> ScreenList::byId(const std::string& id) const {
    std::shared_lock lock(mu_);
    for (const ScreenRecord& s : screens_) {
        if (s.id == id) return s;
    }
    return std::nullopt;
}

std::optional<ScreenRecord> ScreenList::byIndex(int64_t index) const {
    std::shared_lock lock(mu_);
    // The check and the read share one lock, so a replacement by a shorter list cannot come
    // between them.
    if (index < 0 || static_cast<uint64_t>(index) >= screens_.size()) return std::nullopt;
    return screens_[static_cast<size_t>(index)];
}

}  // namespace ruvo::page_objects
