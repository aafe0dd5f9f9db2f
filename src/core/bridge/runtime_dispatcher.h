// Routes a decoded BridgeRequest to the handler of its object (numbers in protocol.h), after
// resolving the target window. Objects whose handler is not installed answer their own
// unknown-method error.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bridge/bridge_types.h"
#include "core/bridge/protocol.h"
#include "core/log/log.h"
#include "core/window/window.h"

namespace ruvo::bridge {

// A handler for one object. `target` is the resolved window or null (only objects that
// protocol::servedWithoutWindow names are called without one). The request is the handler's to
// use up: its args text (megabytes, perhaps) may be taken over rather than copied.
using ObjectHandler =
    std::function<Result<CallValue>(CallContext& ctx, BridgeRequest& req, const std::shared_ptr<Window>& target)>;

class RuntimeDispatcher {
public:
    explicit RuntimeDispatcher(const WindowRegistry& windows);

    // Installed before requests are served; not guarded by a lock.
    void setHandler(int64_t object, ObjectHandler handler);

    // Resolves the window, logs the call, runs the handler; a fault inside a handler is
    // answered as "Invalid runtime call: runtime panic detected!".
    Result<CallValue> handle(CallContext& ctx, BridgeRequest& req);

    // Whether the request's method answers at once (protocol::answersAtOnce; for a bound call,
    // the check installed below), so that it may run on the GUI thread in the engine's callback.
    [[nodiscard]] bool answersAtOnce(const BridgeRequest& req) const;
    // Installed before requests are served; without it no bound call answers at once.
    void setCallAtOnceCheck(std::function<bool(const BridgeRequest& req)> check) { callAtOnce_ = std::move(check); }

    // The logger for the dispatcher's own lines; the process-wide layer logger by default.
    void setLogger(log::Logger& log) { log_ = &log; }

private:
    Result<CallValue> callHandler(CallContext& ctx, BridgeRequest& req, const std::shared_ptr<Window>& target);

    const WindowRegistry& windows_;
    std::array<ObjectHandler, protocol::object::kCount> handlers_;
    std::function<bool(const BridgeRequest& req)> callAtOnce_;
    log::Logger* log_;
};

}  // namespace ruvo::bridge
