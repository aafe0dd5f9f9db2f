// Every object the page can call, installed on the runtime dispatcher from one table. Adding a
// page API means a handler in this folder and a row in that table; the transport never sees the
// desktop.
#pragma once

#include <cstdint>
#include <span>

#include "core/bridge/bound_methods.h"
#include "core/bridge/call_registry.h"
#include "core/bridge/event_bus.h"
#include "core/bridge/runtime_dispatcher.h"
#include "core/page_objects/desktop.h"
#include "core/page_objects/system_object.h"
#include "core/page_objects/window_object.h"

namespace ruvo::page_objects {

// What the objects reach outside themselves. The references must outlive the dispatcher.
struct PageObjectSources {
    const bridge::BoundMethodTable& boundMethods;
    bridge::CallRegistry& callRegistry;
    bridge::EventBus& events;
    Desktop& desktop;
    SystemObjectSources system;
    WindowObjectSources window;
};

// One row of the table: the object's number and how its handler is made.
struct PageObjectRegistration {
    int64_t object;
    bridge::ObjectHandler (*make)(PageObjectSources& sources);
};

// The table itself, in object-number order.
std::span<const PageObjectRegistration> pageObjectRegistrations();

// Installs a handler for every row. Objects of other platforms (iOS, Android) get none and answer
// their own unknown-method error.
void registerPageObjects(bridge::RuntimeDispatcher& dispatcher, PageObjectSources sources);

}  // namespace ruvo::page_objects
