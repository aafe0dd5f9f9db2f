/*
 * Computes window positions from screen rectangles and tracks a window's size limits. The free
 * functions are pure arithmetic and keep no state. SizeConstraints holds a live and a saved pair
 * of limits: setAside parks the live pair and zeroes it, reapply swaps it back, and saved_ decides
 * which pair the setters write.
 */
#include "core/window/placement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace ruvo {

Point centredIn(const Rect& area, Size window) {
    // C++ integer division truncates towards zero, which is the rule for negative excess too.
    return {area.x + (area.width - window.width) / 2, area.y + (area.height - window.height) / 2};
}

Point offsetIn(const Rect& area, Point position) {
    return {area.x + position.x, area.y + position.y};
}

namespace {

// Negative when the two spans lie apart, so the result compares directly against a required
// length.
int64_t overlap(int64_t start, int64_t length, int64_t areaStart, int64_t areaLength) {
    return std::min(start + length, areaStart + areaLength) - std::max(start, areaStart);
}

// When high falls below low, low wins: on a screen 40 high needing 64, the window's top lands on
// the screen's top edge.
int64_t clampTo(int64_t value, int64_t low, int64_t high) {
    return std::max(low, std::min(value, std::max(low, high)));
}

}  // namespace

Point keptReachable(Point at, Size size, const std::vector<Rect>& screens) {
    // 64-bit arithmetic: positions and sizes come from the page and may sit at INT_MAX.
    const int64_t w = std::max(size.width, 1), h = std::max(size.height, 1);
    const int64_t needW = std::min<int64_t>(kMinVisible, w), needH = std::min<int64_t>(kMinVisible, h);
    for (const Rect& s : screens) {
        // Capped at the screen's own size, since a screen narrower than kMinVisible could never
        // show that much.
        if (overlap(at.x, w, s.x, s.width) >= std::min<int64_t>(needW, s.width) &&
            overlap(at.y, h, s.y, s.height) >= std::min<int64_t>(needH, s.height)) {
            return at;
        }
    }
    std::optional<Point> best;
    int64_t bestDistance = 0;
    for (const Rect& s : screens) {
        // For w = 800 on a screen 0 to 1920, x may run from -736 to 1856, leaving 64 pixels
        // showing at either extreme.
        const int64_t x = clampTo(at.x, int64_t{s.x} - w + needW, int64_t{s.x} + s.width - needW);
        const int64_t y = clampTo(at.y, s.y, int64_t{s.y} + s.height - needH);
        const int64_t distance = std::abs(x - at.x) + std::abs(y - at.y);
        // Strictly less, so on a tie the earlier screen in the list wins.
        if (!best || distance < bestDistance) {
            best = Point{static_cast<int>(x), static_cast<int>(y)};
            bestDistance = distance;
        }
    }
    return best.value_or(at);
}

std::pair<Size, Size> SizeConstraints::setAside() {
    // A second call would otherwise overwrite the saved limits with the zeros left by the first.
    if (!saved_) {
        savedMin_ = min_;
        savedMax_ = max_;
        saved_ = true;
    }
    const bool hadMin = min_.width != 0 || min_.height != 0;
    const bool hadMax = max_.width != 0 || max_.height != 0;
    if (hadMin) min_ = {};
    if (hadMax) max_ = {};
    return {min_, max_};
}

std::pair<Size, Size> SizeConstraints::reapply() {
    if (saved_) {
        min_ = savedMin_;
        max_ = savedMax_;
        saved_ = false;
    }
    return {min_, max_};
}

void SizeConstraints::setMin(Size min) {
    (saved_ ? savedMin_ : min_) = min;
}

void SizeConstraints::setMax(Size max) {
    (saved_ ? savedMax_ : max_) = max;
}

Size SizeConstraints::capped(Size current) const {
    Size out = current;
    // Zero means unlimited, so nothing shrinks while the limits are set aside.
    if (max_.width > 0 && out.width > max_.width) out.width = max_.width;
    if (max_.height > 0 && out.height > max_.height) out.height = max_.height;
    return out;
}

}  // namespace ruvo
