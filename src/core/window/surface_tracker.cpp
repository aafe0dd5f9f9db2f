/*
 * Compares each size or state report with the values kept from the one before, replaces them in
 * the same call and answers only the difference, so a repeated report raises nothing.
 */
#include "core/window/surface_tracker.h"

#include "core/window/window_events.h"

namespace ruvo {

bool SurfaceTracker::sizeChanged(int width, int height) {
    if (width == width_ && height == height_) return false;
    width_ = width;
    height_ = height;
    return true;
}

std::vector<uint32_t> SurfaceTracker::stateReported(SurfaceState now) {
    std::vector<uint32_t> out;
    auto flag = [&](bool before, bool after, uint32_t on, uint32_t off) {
        if (!observed_) {
            if (after) out.push_back(on);
        } else if (before != after) {
            out.push_back(after ? on : off);
        }
    };
    flag(last_.maximised, now.maximised, events::kWindowMaximise, events::kWindowUnMaximise);
    flag(last_.minimised, now.minimised, events::kWindowMinimise, events::kWindowUnMinimise);
    flag(last_.fullscreen, now.fullscreen, events::kWindowFullscreen, events::kWindowUnFullscreen);
    // leavesEnlargedState compares against last_ too, so ask it about a report before passing that
    // report here.
    last_ = now;
    observed_ = true;
    return out;
}

}  // namespace ruvo
