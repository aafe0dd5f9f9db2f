// Window placement arithmetic and the size constraints that maximise and full screen set aside.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ruvo {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// What the toolkit reports for one monitor, in logical (device-independent) pixels.
struct MonitorInfo {
    std::string model;
    double scaleFactor = 1.0;
    Rect geometry;
    Rect workArea;
};

// The top-left corner that centres a window of `window` size on `area` (a monitor or a work
// area). Division truncates towards zero, so a window larger than the area starts left of or
// above it by half the excess, rounded towards zero.
Point centredIn(const Rect& area, Size window);

// X, Y relative to `area`.
Point offsetIn(const Rect& area, Point position);

// How much of a window must show on one screen, across and down, for a person to reach it.
inline constexpr int kMinVisible = 64;

// Where a window of `size` asked to go to `at` is put so that a person can still reach it. A
// window that shows at least kMinVisible pixels (or its whole width or height, when smaller)
// on some screen stays where it was asked to go. One that would lie off every screen is moved
// onto the screen that needs the shortest move, just far enough that that much of it shows,
// and never with its top edge above the screen, where its title bar is. With no screens known
// the position is left alone.
Point keptReachable(Point at, Size size, const std::vector<Rect>& screens);

// The minimum and maximum size of a window, and the copy saved while maximise or full screen
// has set them aside.
class SizeConstraints {
public:
    SizeConstraints(Size min, Size max) : min_(min), max_(max) {}

    // Before maximising or going full screen: saves the constraints once (not again while saved)
    // and answers what to apply now: 0 x 0 for each of minimum and maximum that was set.
    std::pair<Size, Size> setAside();
    // Before un-maximising or leaving full screen: brings the saved constraints back and answers
    // them (minimum, maximum) to be applied again.
    std::pair<Size, Size> reapply();

    // New limits from the page. While set aside they replace the saved copy and take effect
    // when the constraints are re-applied.
    void setMin(Size min);
    void setMax(Size max);

    // `current` shrunk to the maximum in each dimension whose maximum is positive.
    [[nodiscard]] Size capped(Size current) const;

    [[nodiscard]] Size min() const { return min_; }
    [[nodiscard]] Size max() const { return max_; }
    [[nodiscard]] bool saved() const { return saved_; }

    // A minimum is applied only when both values are positive; a maximum when either is.
    static bool appliesAsMinimum(Size s) { return s.width > 0 && s.height > 0; }
    static bool appliesAsMaximum(Size s) { return s.width > 0 || s.height > 0; }

private:
    Size min_, max_;
    Size savedMin_, savedMax_;
    bool saved_ = false;
};

}  // namespace ruvo
