// The session-bus side of the single-instance lock, through GIO's D-Bus API: a private
// connection, the exported hand-off object, the name request and the call a second launch makes.
#pragma once

#include <gio/gio.h>

#include <string>

#include "core/base/glib_ptr.h"
#include "core/base/result.h"
#include "core/instance/bus_names.h"
#include "core/instance/handoff_queue.h"

namespace ruvo::instance {

// A new connection of our own to the session bus (not the process-wide shared one, which the
// toolkit uses for its own purposes and may close on its own schedule).
Result<GRef<GDBusConnection>> connectSessionBus();

// Exports the object with the "SendMessage" method at names.objectPath, implementing the
// interface names.interfaceName. Calls are dispatched on a thread of their own: the handler
// puts the payload on `queue`, waiting for room when it is full, and only then replies, so no
// caller is answered before its payload is queued. Neither the GUI thread nor GDBus's own I/O
// thread is ever held up by a full queue. `queue` must outlive the connection.
Status exportHandoffObject(GDBusConnection* connection, const BusNames& names, HandoffQueue& queue);

enum class NameOwnership { Primary, AlreadyRunning };

// Requests the well-known name with DO_NOT_QUEUE and no other flag. EXISTS from the bus is
// AlreadyRunning; a refusal (an invalid name, a policy denial) is an error.
Result<NameOwnership> requestName(GDBusConnection* connection, const std::string& busName);

// Calls "SendMessage" on the owner of the name with the payload and waits for its reply with no
// time limit of our own. An error reply or a failed call is returned as the error.
Status sendPayload(GDBusConnection* connection, const BusNames& names, const std::string& payload);

}  // namespace ruvo::instance
