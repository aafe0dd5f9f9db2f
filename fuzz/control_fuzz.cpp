// Fuzz target for the control-message parser: whatever a page posts, the handler returns
// without harm, acts only on "quarn:" messages, and hands the window only regions that passed
// their checks (a known kind and a non-empty rectangle).
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/window/control_messages.h"
#include "fuzz_check.h"

using namespace ruvo;
using ruvo::fuzz::check;

namespace {

// A kind newly accepted by the parser must be added here too, or checkRegions aborts on it.
const std::set<std::string> kKinds = {"caption", "close", "maximize", "minimize"};

void checkRegions(const std::vector<NonClientRegion>& regions) {
    // Both comparisons are strict: left 10 with right 10 has no width and must have been rejected.
    for (const auto& r : regions) {
        check(kKinds.count(r.kind) == 1, "only known region kinds pass");
        check(r.left < r.right && r.top < r.bottom, "only non-empty rectangles pass");
    }
}

// Stands in for the window. Overrides that would change something count themselves in actions; the
// plain queries do not, so a dropped message must leave the count at zero.
class Target : public ControlTarget {
public:
    bool allowEmit = false;
    int actions = 0;

    std::string windowName() override { return "window-1"; }
    bool isFullscreen() override { return false; }
    void runtimeReady() override { ++actions; }
    Status startDrag() override {
        ++actions;
        return {};
    }
    Status startResize(std::string_view edge) override {
        ++actions;
        check(resizeEdgeByName(edge).has_value(), "only known edges are resized");
        return {};
    }
    void setNonClientRegions(std::vector<NonClientRegion> regions) override {
        ++actions;
        checkRegions(regions);
    }
    bool allowSimpleEventEmit() override { return allowEmit; }
    void emitEvent(std::string name) override {
        ++actions;
        check(allowEmit, "events are emitted only when the window allows it");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte is read as a flag below, so an empty input has to stop here.
    if (size == 0) return 0;
    const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);
    log::Logger quiet{log::Format::Layer, [](std::string_view) {}};
    Target target;
    // The lowest bit decides: an input starting with "1" (0x31) allows events, one starting with
    // "0" (0x30) forbids them.
    target.allowEmit = data[0] & 1;
    handleControlMessage(target, message, quiet);
    // A message shorter than six characters yields a shorter substr and compares unequal, so
    // "quarn" alone must cause no action.
    if (message.substr(0, 6) != "quarn:") check(target.actions == 0, "messages outside quarn: are dropped");

    // Runs the region parser on the raw message as well, so inputs without the prefix reach it
    // too.
    auto regions = parseNonClientRegions(
        message, [](size_t, const Error& why) { check(!why.text().empty(), "rejections carry a reason"); });
    if (regions.ok()) checkRegions(*regions);
    return 0;
}
