/*
 * Turns a monitor's logical geometry into the record a page receives, and works out the physical
 * rectangles only when the record is written as JSON.
 */
#include "core/page_objects/screen_record.h"

namespace ruvo::page_objects {

namespace {

json::OrderedJson rectJson(const Rect& r) {
    json::OrderedJson j = json::OrderedJson::object();
    j["X"] = r.x;
    j["Y"] = r.y;
    j["Width"] = r.width;
    j["Height"] = r.height;
    return j;
}

int scaled(int v, double scale) {
    return static_cast<int>(static_cast<double>(v) * scale);
}

// Position and extent are truncated separately, so edges can differ by a pixel: x 1 and width 1 at
// 1.5 end at 1 + 1 = 2, though the logical edge 2 scales to 3.
Rect physical(const Rect& r, double scale) {
    return {scaled(r.x, scale), scaled(r.y, scale), scaled(r.width, scale), scaled(r.height, scale)};
}

}  // namespace

json::OrderedJson ScreenRecord::toJson() const {
    json::OrderedJson j = json::OrderedJson::object();
    j["ID"] = id;
    j["Name"] = name;
    j["ScaleFactor"] = scaleFactor;
    j["X"] = bounds.x;
    j["Y"] = bounds.y;
    json::OrderedJson size = json::OrderedJson::object();
    size["Width"] = bounds.width;
    size["Height"] = bounds.height;
    j["Size"] = std::move(size);
    j["Bounds"] = rectJson(bounds);
    j["PhysicalBounds"] = rectJson(physical(bounds, scaleFactor));
    j["WorkArea"] = rectJson(workArea);
    j["PhysicalWorkArea"] = rectJson(physical(workArea, scaleFactor));
    j["IsPrimary"] = isPrimary;
    j["Rotation"] = rotation;
    return j;
}

ScreenRecord screenFromMonitor(const MonitorInfo& monitor, std::string id) {
    ScreenRecord s;
    s.id = std::move(id);
    s.name = monitor.model;
    s.scaleFactor = monitor.scaleFactor;
    s.bounds = monitor.geometry;
    s.workArea = monitor.workArea;
    return s;
}

}  // namespace ruvo::page_objects
