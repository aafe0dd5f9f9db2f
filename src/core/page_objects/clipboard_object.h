// The runtime's Clipboard object (object 1): put text on the display's clipboard, read it back.
#pragma once

#include "core/bridge/runtime_dispatcher.h"
#include "core/page_objects/desktop.h"

namespace ruvo::page_objects {

bridge::ObjectHandler makeClipboardHandler(ClipboardAccess& clipboard);

}  // namespace ruvo::page_objects
