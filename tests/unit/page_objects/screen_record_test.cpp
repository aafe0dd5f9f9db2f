/*
 * Converts one scaled monitor into a screen record and checks its JSON: the key order, the logical
 * rectangles and the physical ones derived from them.
 */
#include "core/page_objects/screen_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo::page_objects {
namespace {

TEST(ScreenRecord, KeysInOrderAndPhysicalRectanglesTruncated) {
    // At scale 1.5 the products have halves to cut off: 1707 gives 2560.5 and becomes 2560, 961
    // gives 1441, and the top edge 27 gives 40.
    MonitorInfo m{"DELL U2720Q", 1.5, {0, 0, 1707, 961}, {0, 27, 1707, 934}};
    const json::OrderedJson j = screenFromMonitor(m, "1").toJson();

    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    // Keys are compared as a list because order is part of the expected output.
    EXPECT_EQ(keys, (std::vector<std::string>{"ID", "Name", "ScaleFactor", "X", "Y", "Size", "Bounds", "PhysicalBounds",
                                              "WorkArea", "PhysicalWorkArea", "IsPrimary", "Rotation"}));

    EXPECT_EQ(j["ID"], "1");
    EXPECT_EQ(j["Name"], "DELL U2720Q");
    EXPECT_EQ(j["ScaleFactor"], 1.5);
    EXPECT_EQ(json::dump(j["Size"]), R"({"Width":1707,"Height":961})");
    EXPECT_EQ(json::dump(j["Bounds"]), R"({"X":0,"Y":0,"Width":1707,"Height":961})");
    EXPECT_EQ(json::dump(j["PhysicalBounds"]), R"({"X":0,"Y":0,"Width":2560,"Height":1441})");
    EXPECT_EQ(json::dump(j["WorkArea"]), R"({"X":0,"Y":27,"Width":1707,"Height":934})");
    EXPECT_EQ(json::dump(j["PhysicalWorkArea"]), R"({"X":0,"Y":40,"Width":2560,"Height":1401})");
    // A record made from a single monitor does not claim to be primary.
    EXPECT_EQ(j["IsPrimary"], false);
    EXPECT_EQ(j["Rotation"], 0);
}

}  // namespace
}  // namespace ruvo::page_objects
