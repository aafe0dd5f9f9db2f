// The runtime's Application object (object 2): hide and show every window, and quit.
#pragma once

#include "core/bridge/desktop.h"
#include "core/bridge/runtime_dispatcher.h"

namespace ruvo::bridge {

ObjectHandler makeApplicationHandler(ApplicationControl& application);

}  // namespace ruvo::bridge
