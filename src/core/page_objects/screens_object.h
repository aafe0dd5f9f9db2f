// The runtime's Screens object (object 7): the screen list and the current window's screen.
#pragma once

#include "core/bridge/runtime_dispatcher.h"
#include "core/page_objects/desktop.h"

namespace ruvo::page_objects {

bridge::ObjectHandler makeScreensHandler(ScreenSource& source);

}  // namespace ruvo::page_objects
