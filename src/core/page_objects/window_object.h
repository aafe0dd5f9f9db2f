// The runtime's Window object (object 6): what the page can ask of its window. Each method reads
// its named arguments, checks them and calls the target window's operation; the window itself
// marshals to the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge/runtime_dispatcher.h"
#include "core/page_objects/screen_record.h"

namespace ruvo::page_objects {

// A file drop that the page reported, on its way to the window's files-dropped listeners.
struct FileDrop {
    uint32_t windowId = 0;
    std::vector<std::string> files;
    // JSON text: {"X","Y","ElementID","ClassList","Attributes"} of the element under the drop.
    std::string dropTargetDetails;
};

struct WindowObjectSources {
    // Puts a drop on the application's drop queue; waits while the queue is full.
    std::function<void(FileDrop)> postFileDrop;
    // The screen of the screen list whose ID equals the text exactly (as Screens.GetByID).
    std::function<std::optional<ScreenRecord>(const std::string& id)> screenById;
};

// The largest width or height, and the largest coordinate, a page may ask for. X11 keeps
// window sizes and positions in 16 bits; anything beyond cannot be a real request.
inline constexpr int64_t kMaxWindowExtent = 32767;

bridge::ObjectHandler makeWindowHandler(WindowObjectSources sources);

}  // namespace ruvo::page_objects
