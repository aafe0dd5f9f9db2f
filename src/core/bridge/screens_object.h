// The runtime's Screens object (object 7): the screen list and the current window's screen.
#pragma once

#include "core/bridge/desktop.h"
#include "core/bridge/runtime_dispatcher.h"

namespace ruvo::bridge {

ObjectHandler makeScreensHandler(ScreenSource& source);

}  // namespace ruvo::bridge
