// The screen record the page receives from Window.GetScreen and the Screens object.
#pragma once

#include <string>

#include "core/json/classic_json.h"
#include "core/window/placement.h"

namespace ruvo::page_objects {

struct ScreenRecord {
    std::string id;
    std::string name;
    double scaleFactor = 1.0;
    Rect bounds;    // logical; "X", "Y" and "Size" come from it too
    Rect workArea;  // logical
    bool isPrimary = false;
    double rotation = 0;

    // "ID", "Name", "ScaleFactor", "X", "Y", "Size", "Bounds", "PhysicalBounds", "WorkArea",
    // "PhysicalWorkArea", "IsPrimary", "Rotation" in this order; the physical rectangles are the
    // logical ones times the scale factor, truncated.
    [[nodiscard]] json::OrderedJson toJson() const;
};

// A record for a monitor: its model as the name, its geometry as bounds, not primary, no rotation.
ScreenRecord screenFromMonitor(const MonitorInfo& monitor, std::string id);

}  // namespace ruvo::page_objects
