// The runtime's Events object (object 3): a page emits {"name", "data"}; the answer is whether
// a shell-side hook cancelled the event.
#pragma once

#include "core/bridge/event_bus.h"
#include "core/bridge/runtime_dispatcher.h"

namespace ruvo::page_objects {

bridge::ObjectHandler makeEventsHandler(bridge::EventBus& bus);

}  // namespace ruvo::page_objects
