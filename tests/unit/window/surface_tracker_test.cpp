/*
 * Checks how a SurfaceTracker turns successive window states and sizes into event ids and yes/no
 * answers. The tracker remembers what it was last told, so the order of calls within a test
 * matters and each row of a step table builds on the row before it. A state report both returns
 * the changes and replaces the remembered state.
 */
#include "core/window/surface_tracker.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/window/window_events.h"

namespace ev = ruvo::events;
using ruvo::SurfaceState;
using ruvo::SurfaceTracker;
using Events = std::vector<uint32_t>;

TEST(SurfaceTracker, FirstReportRaisesOnlyTheSetFlags) {
    struct Case {
        SurfaceState state;
        Events want;
    };
    // The braces give minimised, maximised, fullscreen, but maximise is raised first, so {true,
    // true, true} yields maximise, minimise, fullscreen.
    const Case cases[] = {
        {{false, false, false}, {}},
        {{false, true, false}, {ev::kWindowMaximise}},
        {{true, true, true}, {ev::kWindowMaximise, ev::kWindowMinimise, ev::kWindowFullscreen}},
        {{true, false, false}, {ev::kWindowMinimise}},
    };
    for (const Case& c : cases) {
        // A new tracker for each row keeps every report a first one.
        SurfaceTracker t;
        EXPECT_EQ(t.stateReported(c.state), c.want);
        EXPECT_TRUE(t.observed());
    }
}

TEST(SurfaceTracker, LaterReportsRaiseChangesInOrder) {
    SurfaceTracker t;
    t.stateReported({});
    const std::pair<SurfaceState, Events> steps[] = {
        {{false, true, false}, {ev::kWindowMaximise}},
        {{false, true, false}, {}},  // nothing changed
        {{true, false, true}, {ev::kWindowUnMaximise, ev::kWindowMinimise, ev::kWindowFullscreen}},
        {{false, false, false}, {ev::kWindowUnMinimise, ev::kWindowUnFullscreen}},
    };
    for (const auto& [state, want] : steps) EXPECT_EQ(t.stateReported(state), want);
}

TEST(SurfaceTracker, LeavingMaximisedOrFullScreen) {
    SurfaceTracker t;
    const SurfaceState normal{}, maximised{false, true, false}, fullscreen{false, false, true},
        minimisedMaximised{true, true, false}, minimised{true, false, false};
    EXPECT_FALSE(t.leavesEnlargedState(normal));  // nothing seen yet
    // From fullscreen to maximised the window is still enlarged, so the answer is false; from
    // minimisedMaximised to minimised the maximised flag goes, so it is true.
    const std::pair<SurfaceState, bool> steps[] = {
        {maximised, false},          {normal, true},     {normal, false},
        {fullscreen, false},         {maximised, false}, {normal, true},
        {minimisedMaximised, false}, {minimised, true},  {normal, false},
    };
    for (const auto& [next, leaves] : steps) {
        // Ask before reporting: stateReported stores next, and the question would then compare
        // next with itself.
        EXPECT_EQ(t.leavesEnlargedState(next), leaves) << next.minimised << next.maximised << next.fullscreen;
        (void)t.stateReported(next);
    }
}

TEST(SurfaceTracker, SizeCountsOnlyChanges) {
    SurfaceTracker t;
    // The first size counts as a change; afterwards one differing dimension is enough, as 520 to
    // 521 wide.
    EXPECT_TRUE(t.sizeChanged(520, 720));
    EXPECT_FALSE(t.sizeChanged(520, 720));
    EXPECT_TRUE(t.sizeChanged(521, 720));
    EXPECT_TRUE(t.sizeChanged(521, 700));
}
