// The short control messages a page posts through the "external" script message handler.
//
// The page's runtime uses them for things that must not wait for a request round trip: the
// ready handshake, starting a window move or resize from a mouse press in the page, the
// non-client regions of a frameless window and simple events. Every message the shell acts on
// starts with "quarn:"; anything else belongs to a raw-message handler, which this program does
// not have, so it is dropped without a word. Malformed "quarn:" messages only produce an error
// line naming the window: a page must never be able to break the shell with what it posts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/log/log.h"

namespace ruvo {

// The page's runtime has installed itself and can take the shell's scripts.
inline constexpr std::string_view kRuntimeReadyMessage = "quarn:runtime:ready";

// The edges a page may name in "quarn:resize:<edge>", in the page's CSS cursor names.
enum class ResizeEdge { NorthWest, North, NorthEast, West, East, SouthWest, South, SouthEast };

// The edge for a cursor name such as "se-resize", or nothing for an unknown name.
std::optional<ResizeEdge> resizeEdgeByName(std::string_view name);

// A page-declared area of a frameless window that should act like part of the title bar.
struct NonClientRegion {
    std::string kind;  // lower case: "caption", "close", "maximize" or "minimize"
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;

    bool operator==(const NonClientRegion&) const = default;
};

// What a control message may do to its window. The GTK window implements it (marshalling to
// the GUI thread itself); tests use a fake.
class ControlTarget {
public:
    virtual ~ControlTarget() = default;

    [[nodiscard]] virtual std::string windowName() = 0;
    [[nodiscard]] virtual bool isFullscreen() = 0;
    // The page's runtime has installed itself: run the ready handshake.
    virtual void runtimeReady() = 0;
    // Starts an interactive move from the last press in the page.
    virtual Status startDrag() = 0;
    // Starts an interactive resize on a known edge name (see resizeEdgeByName).
    virtual Status startResize(std::string_view edge) = 0;
    // The validated regions, in the page's order.
    virtual void setNonClientRegions(std::vector<NonClientRegion> regions) = 0;
    [[nodiscard]] virtual bool allowSimpleEventEmit() = 0;
    // Emits a page event with no data, sent by this window.
    virtual void emitEvent(std::string name) = 0;
};

// Handles one message posted by the window's page. Runs on a task, never on the GUI thread:
// the target's operations may wait for it.
void handleControlMessage(ControlTarget& target, std::string_view message, log::Logger& log = log::layer());

// Parses and checks the JSON after "quarn:non-client-region:". A document that does not parse
// is an error; a region that fails its checks is reported through `rejected` (its index and the
// reason) and left out of the result.
Result<std::vector<NonClientRegion>> parseNonClientRegions(
    std::string_view json, const std::function<void(size_t index, const Error& why)>& rejected);

}  // namespace ruvo
