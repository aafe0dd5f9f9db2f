// Routes a decoded BridgeRequest to the handler of its object (0 to 12), after resolving the
// target window. Objects whose handler is not installed answer their own unknown-method error.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bridge/bridge_types.h"
#include "core/log/log.h"
#include "core/window/window.h"

namespace ruvo::bridge {

// A handler for one object. `target` is the resolved window or null (only objects 0, 2, 3 and 8
// are called without one).
using ObjectHandler =
    std::function<Result<CallValue>(CallContext& ctx, const BridgeRequest& req, const std::shared_ptr<Window>& target)>;

inline constexpr int64_t kObjectCount = 13;

class RuntimeDispatcher {
public:
    explicit RuntimeDispatcher(const WindowRegistry& windows);

    // Installed before requests are served; not guarded by a lock.
    void setHandler(int64_t object, ObjectHandler handler);

    // Resolves the window, logs the call, runs the handler; a fault inside a handler is
    // answered as "Invalid runtime call: runtime panic detected!".
    Result<CallValue> handle(CallContext& ctx, const BridgeRequest& req);

    // Log names, for the "Runtime call:" line.
    static std::string objectName(int64_t object);
    static std::string methodName(int64_t object, int64_t method);

    // The error an object answers for a method number it does not have, in its own category
    // and wording (the page's runtime library shows these texts as they are).
    static Error unknownMethod(int64_t object, int64_t method);

    // Whether requests for the object are served when no target window resolves.
    static bool servedWithoutWindow(int64_t object);

    // The logger for the dispatcher's own lines; the process-wide layer logger by default.
    void setLogger(log::LayerLog& log) { log_ = &log; }

private:
    Result<CallValue> callHandler(CallContext& ctx, const BridgeRequest& req, const std::shared_ptr<Window>& target);

    const WindowRegistry& windows_;
    std::array<ObjectHandler, kObjectCount> handlers_;
    log::LayerLog* log_;
};

}  // namespace ruvo::bridge
