#include "core/bridge/runtime_dispatcher.h"

#include <exception>

#include "core/tasks/gui_thread.h"

namespace ruvo::bridge {

namespace {

bool inRange(int64_t object) {
    return protocol::find(object) != nullptr;
}

Error shuttingDown() {
    return bridgeError(category::kRuntime, "the shell is shutting down: the call was not run");
}

}  // namespace

RuntimeDispatcher::RuntimeDispatcher(const WindowRegistry& windows) : windows_(windows), log_(&log::layer()) {}

void RuntimeDispatcher::setHandler(int64_t object, ObjectHandler handler) {
    if (inRange(object)) handlers_[object] = std::move(handler);
}

bool RuntimeDispatcher::answersAtOnce(const BridgeRequest& req) const {
    if (!inRange(req.object) || !handlers_[req.object]) return false;
    if (req.object == protocol::object::kCall) {
        return req.method == protocol::method::call::kCall && callAtOnce_ && callAtOnce_(req);
    }
    return protocol::answersAtOnce(req.object, req.method);
}

Result<CallValue> RuntimeDispatcher::handle(CallContext& ctx, BridgeRequest& req) {
    std::shared_ptr<Window> target;
    std::string reported;
    if (!req.windowName.empty()) {
        target = windows_.byName(req.windowName);
        reported = req.windowName;
    } else if (req.windowId != 0) {
        target = windows_.byId(req.windowId);
        if (!target) log_->error("Window ID not found:", {{"id", static_cast<uint64_t>(req.windowId)}});
        reported = std::to_string(req.windowId);
    } else {
        target = windows_.any();
    }

    if (!target && !protocol::servedWithoutWindow(req.object)) {
        return bridgeError(category::kRuntime, "window '" + reported + "' not found");
    }
    ctx.window = target;

    // The bound-call handler writes its own, more telling lines. The line is not even built
    // under the info threshold: it would copy the whole args text for nothing.
    if (log::kThreshold <= log::Level::Debug && req.object != protocol::object::kCall) {
        log_->debug("Runtime call:", {{"method", std::string(protocol::objectName(req.object)) + "." +
                                                     std::string(protocol::methodName(req.object, req.method))},
                                      {"args", log::PageText{req.args}}});
    }

    if (!inRange(req.object)) return bridgeError(category::kRuntime, "unknown object " + std::to_string(req.object));
    return callHandler(ctx, req, target);
}

Result<CallValue> RuntimeDispatcher::callHandler(CallContext& ctx, BridgeRequest& req,
                                                 const std::shared_ptr<Window>& target) {
    const ObjectHandler& handler = handlers_[req.object];
    if (!handler) return protocol::unknownMethod(req.object, req.method);
    // A fault in one handler must not take the shell down with it: the page gets an error for
    // this call and every other request goes on being served.
    // A later answer follows the same rule as one given at once (below).
    if (ctx.deferrer) {
        ctx.deferrer = [outer = std::move(ctx.deferrer)]() -> CallCompletion {
            CallCompletion completion = outer();
            if (!completion) return {};
            return [completion = std::move(completion)](Result<CallValue> result) {
                completion(loopEnded() ? shuttingDown() : std::move(result));
            };
        };
    }
    Result<CallValue> result = CallValue{};
    try {
        result = handler(ctx, req, target);
    } catch (...) {
        return bridgeError(category::kRuntime, "runtime panic detected!");
    }
    // Once the GUI loop has ended, window and desktop operations are not run; such a call must
    // not be answered as if it had worked.
    if (loopEnded() && !ctx.deferred) return shuttingDown();
    return result;
}

}  // namespace ruvo::bridge
