#include "core/window/placement.h"

namespace ruvo {

Point centredIn(const Rect& area, Size window) {
    // C++ integer division truncates towards zero, which is the rule for negative excess too.
    return {area.x + (area.width - window.width) / 2, area.y + (area.height - window.height) / 2};
}

Point offsetIn(const Rect& area, Point position) {
    return {area.x + position.x, area.y + position.y};
}

std::pair<Size, Size> SizeConstraints::setAside() {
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
    if (max_.width > 0 && out.width > max_.width) out.width = max_.width;
    if (max_.height > 0 && out.height > max_.height) out.height = max_.height;
    return out;
}

}  // namespace ruvo
