// Calling a runtime object's handler the way the dispatcher does, and writing what it answered
// as one text, so that tables of cases compare answers and errors alike.
#pragma once

#include <memory>
#include <string>

#include "core/bridge/runtime_dispatcher.h"

namespace ruvo::testing {

inline Result<bridge::CallValue> callObject(const bridge::ObjectHandler& handler, int64_t object, int64_t method,
                                            std::string args = "", std::shared_ptr<Window> target = nullptr) {
    bridge::CallContext ctx;
    bridge::BridgeRequest req;
    req.object = object;
    req.method = method;
    req.args = std::move(args);
    ctx.window = target;
    return handler(ctx, req, target);
}

// "{}" for nothing, the text for a text, the JSON for a value, and "error: <text>" for a failure.
inline std::string answerText(const Result<bridge::CallValue>& result) {
    if (!result.ok()) return "error: " + result.error().text();
    struct Visitor {
        std::string operator()(const bridge::Nothing&) const { return "{}"; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const json::OrderedJson& j) const { return json::dump(j); }
    };
    return std::visit(Visitor{}, *result);
}

}  // namespace ruvo::testing
