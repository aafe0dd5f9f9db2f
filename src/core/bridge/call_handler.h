// The bridge's objects for bound service calls: object 0 (Call) runs a method of the
// BoundMethodTable, object 10 (CancelCall) cancels a running call by its id.
//
// A call runs on the worker that carries its request and is detached from that request's
// cancellation: it gets a context of its own, which only the page (object 10) or the window's
// end (CallRegistry::cancelWindow) cancels. Methods that take no context always run to the end.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/bridge/bound_methods.h"
#include "core/bridge/call_registry.h"
#include "core/bridge/runtime_dispatcher.h"

namespace ruvo::bridge {

// Both the table and the registry must outlive every request (the application owns them).
ObjectHandler makeCallHandler(const BoundMethodTable& table, CallRegistry& registry);
ObjectHandler makeCancelHandler(CallRegistry& registry);

// Whether the bound method a Call's args name is marked to answer at once
// (ServiceBuilder::answersAtOnce). False for args that name no method of the table, or that do
// not read as a call: such a call goes the ordinary way, and its error with it.
std::function<bool(const BridgeRequest& req)> makeCallAtOnceCheck(const BoundMethodTable& table);

// The "call-id" of the args as text (a number gives its decimal text); nothing when absent or
// empty, or when the args are not a JSON object.
std::optional<std::string> readCallId(const std::string& args);

}  // namespace ruvo::bridge
