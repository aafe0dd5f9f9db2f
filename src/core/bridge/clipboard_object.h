// The runtime's Clipboard object (object 1): put text on the display's clipboard, read it back.
#pragma once

#include "core/bridge/desktop.h"
#include "core/bridge/runtime_dispatcher.h"

namespace ruvo::bridge {

ObjectHandler makeClipboardHandler(ClipboardAccess& clipboard);

}  // namespace ruvo::bridge
