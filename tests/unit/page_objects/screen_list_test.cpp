/*
 * Checks how monitors reported by the desktop become a list of screens with ids, positions and a
 * primary, and how that list is looked up and replaced. The layout table feeds monitors to
 * buildScreenList and compares bounds and work areas after overlapping screens have been moved
 * apart. The other tests put such lists into a ScreenList, reading it by id and index and then
 * from one thread while another replaces it.
 */
#include "core/page_objects/screen_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

namespace ruvo::page_objects {
namespace {

// A work area of width 0 means the whole monitor is usable, so most rows need to give just the
// geometry.
MonitorInfo monitor(Rect geometry, Rect work = {}) {
    return {"M", 1.0, geometry, work.width == 0 ? geometry : work};
}

struct Placed {
    std::string id;
    Rect bounds;
    Rect work;
    bool primary;
};

// Turns a rectangle into a tuple so that all four fields are compared in one expectation.
auto tuple(const Rect& r) {
    return std::tuple(r.x, r.y, r.width, r.height);
}

TEST(ScreenList, LayoutKeepsArrangedScreensAndMovesOverlappingOnesToTheRight) {
    struct Case {
        const char* label;
        std::vector<MonitorInfo> monitors;
        std::vector<Placed> want;
    };
    // The id is the position in the input and the first monitor is primary, wherever it lies. A
    // screen that overlaps an earlier one moves to the right edge reached so far and takes the
    // first screen's top: widths 800 and 1024 put the third at 1824, and a screen at 900,0 goes to
    // 1000,50. The work area shifts by the same amount, so 0,40 becomes 1920,40.
    const Case cases[] = {
        {"none", {}, {}},
        {"one",
         {monitor({0, 0, 1280, 1024}, {0, 30, 1280, 994})},
         {{"0", {0, 0, 1280, 1024}, {0, 30, 1280, 994}, true}}},
        {"the second left of the first stays as arranged",
         {monitor({1920, 0, 1280, 1024}), monitor({0, 100, 1920, 1080})},
         {{"0", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, true},
          {"1", {0, 100, 1920, 1080}, {0, 100, 1920, 1080}, false}}},
        {"a mirror goes right of the first, top-aligned, with its work area",
         {monitor({0, 0, 1920, 1080}), monitor({0, 0, 1920, 1080}, {0, 40, 1920, 1040})},
         {{"0", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true},
          {"1", {1920, 0, 1920, 1080}, {1920, 40, 1920, 1040}, false}}},
        {"all at 0,0: each after the rightmost so far",
         {monitor({0, 0, 800, 600}), monitor({0, 0, 1024, 768}), monitor({0, 0, 640, 480})},
         {{"0", {0, 0, 800, 600}, {0, 0, 800, 600}, true},
          {"1", {800, 0, 1024, 768}, {800, 0, 1024, 768}, false},
          {"2", {1824, 0, 640, 480}, {1824, 0, 640, 480}, false}}},
        {"touching edges do not overlap",
         {monitor({0, 0, 100, 100}), monitor({100, 0, 100, 100}), monitor({0, 100, 100, 100})},
         {{"0", {0, 0, 100, 100}, {0, 0, 100, 100}, true},
          {"1", {100, 0, 100, 100}, {100, 0, 100, 100}, false},
          {"2", {0, 100, 100, 100}, {0, 100, 100, 100}, false}}},
        {"a partial overlap, primary below the origin",
         {monitor({0, 50, 1000, 800}), monitor({900, 0, 1000, 800})},
         {{"0", {0, 50, 1000, 800}, {0, 50, 1000, 800}, true},
          {"1", {1000, 50, 1000, 800}, {1000, 50, 1000, 800}, false}}},
    };
    for (const Case& c : cases) {
        const std::vector<ScreenRecord> got = buildScreenList(c.monitors);
        // Stops here on a wrong length, since the loop indexes both lists.
        ASSERT_EQ(got.size(), c.want.size()) << c.label;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, c.want[i].id) << c.label;
            EXPECT_EQ(tuple(got[i].bounds), tuple(c.want[i].bounds)) << c.label << " screen " << i;
            EXPECT_EQ(tuple(got[i].workArea), tuple(c.want[i].work)) << c.label << " screen " << i;
            EXPECT_EQ(got[i].isPrimary, c.want[i].primary) << c.label << " screen " << i;
            EXPECT_EQ(got[i].name, "M");
        }
    }
}

TEST(ScreenList, Lookups) {
    ScreenList list;
    // Before the first replace, lookups give an empty result and not a default screen.
    EXPECT_FALSE(list.primary());
    EXPECT_FALSE(list.byIndex(0));
    list.replace(buildScreenList({monitor({0, 0, 10, 10}), monitor({10, 0, 10, 10})}));
    EXPECT_EQ(list.primary()->id, "0");
    EXPECT_EQ(list.byId("1")->bounds.x, 10);
    // Ids are compared as exact text: a leading space or zero is not read as the number 1.
    EXPECT_FALSE(list.byId(" 1"));
    EXPECT_FALSE(list.byId("01"));
    EXPECT_EQ(list.byIndex(1)->id, "1");
    // The index is signed, so a negative one must be refused as well as one past the end.
    EXPECT_FALSE(list.byIndex(-1));
    EXPECT_FALSE(list.byIndex(2));
}

TEST(ScreenList, ReadsRunWhileTheListIsReplaced) {
    ScreenList list;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            // List lengths cycle through 1, 2 and 3, so a reader mixing two lists could meet a
            // missing or misplaced id.
            list.replace(buildScreenList(std::vector<MonitorInfo>(1 + i % 3, monitor({0, 0, 10, 10}))));
        }
        stop = true;
    });
    while (!stop) {
        // The loop works on one result taken up front; asking the list again for each index could
        // span a replacement.
        auto all = list.all();
        for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i].id, std::to_string(i));
    }
    writer.join();
    EXPECT_EQ(list.all().size(), 2u);  // the last list: 1 + 1999 % 3 monitors
}

}  // namespace
}  // namespace ruvo::page_objects
