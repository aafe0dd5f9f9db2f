// The runtime's Application object (object 2): hide and show every window, and quit.
#pragma once

#include "core/bridge/runtime_dispatcher.h"
#include "core/page_objects/desktop.h"

namespace ruvo::page_objects {

bridge::ObjectHandler makeApplicationHandler(ApplicationControl& application);

}  // namespace ruvo::page_objects
