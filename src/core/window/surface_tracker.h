// Turns the native surface's size and state reports into window events.
//
// Size: only a change of the width or height against the last pair seen counts (the pair is
// updated at once; the window debounces the event). State: the minimised, maximised and full
// screen flags are compared with the last report; the very first report raises only the flags
// that are set.
#pragma once

#include <cstdint>
#include <vector>

namespace ruvo {

struct SurfaceState {
    bool minimised = false;
    bool maximised = false;
    bool fullscreen = false;
};

class SurfaceTracker {
public:
    // True when (width, height) differs from the last pair seen; remembers the new pair.
    bool sizeChanged(int width, int height);

    // The events of a state report, in the order maximise, minimise, full screen.
    std::vector<uint32_t> stateReported(SurfaceState state);

    // Whether a report of `next` takes a window that was maximised or full screen back to
    // neither (a minimised window counts by its other flags).
    [[nodiscard]] bool leavesEnlargedState(SurfaceState next) const {
        return observed_ && (last_.maximised || last_.fullscreen) && !next.maximised && !next.fullscreen;
    }

    [[nodiscard]] SurfaceState last() const { return last_; }
    [[nodiscard]] bool observed() const { return observed_; }

private:
    int width_ = 0, height_ = 0;
    SurfaceState last_;
    bool observed_ = false;
};

}  // namespace ruvo
