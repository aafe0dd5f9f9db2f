#include "core/bridge/call_handler.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "core/base/text.h"
#include "core/bridge/protocol.h"
#include "core/json/json_scan.h"
#include "core/log/log.h"

namespace ruvo::bridge {

namespace {

struct CallOptions {
    std::string methodName;
    uint32_t methodId = 0;
    RawArgs args;
};

// Takes the arguments out of `object` rather than copying them: one may be megabytes of text.
Result<CallOptions> decodeOptions(json::OrderedJson& object) {
    CallOptions out;
    if (const auto* v = json::findKey(object, "methodName")) {
        auto name = ArgCodec<std::string>::decode(*v);
        if (!name.ok()) return atPath(name.error(), ".methodName");
        out.methodName = std::move(name).value();
    }
    if (const auto* v = json::findKey(object, "methodID")) {
        auto id = ArgCodec<uint32_t>::decode(*v);
        if (!id.ok()) return atPath(id.error(), ".methodID");
        out.methodId = *id;
    }
    if (auto* v = json::findKey(object, "args")) {
        if (!v->is_null() && !v->is_array()) return atPath(decodeError(*v, "list of JSON values"), ".args");
        if (v->is_array()) {
            auto& items = v->get_ref<json::OrderedJson::array_t&>();
            out.args.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        }
    }
    return out;
}

std::string numberText(const json::OrderedJson& v) {
    if (v.is_number_integer()) return json::dump(v);
    const double d = v.get<double>();
    if (std::trunc(d) == d && std::fabs(d) < 1e15) return std::to_string(static_cast<int64_t>(d));
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return ec == std::errc() ? std::string(buf, end) : json::dump(v);
}

// Only debug builds write the record that needs it.
[[maybe_unused]] json::OrderedJson resultJson(const Result<CallValue>& result) {
    if (!result.ok()) return nullptr;
    return std::visit(
        [](const auto& v) -> json::OrderedJson {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Nothing>)
                return nullptr;
            else
                return v;
        },
        result.value());
}

// Ends a call whatever way it leaves the handler: forgets it and cancels its context, so that
// anything the method left waiting on the context is released.
class CallScope {
public:
    CallScope(CallRegistry& registry, std::string callId, std::optional<uint32_t> windowId, CallRegistry::Ticket ticket,
              std::shared_ptr<CancelToken> token)
        : registry_(registry),
          callId_(std::move(callId)),
          windowId_(windowId),
          ticket_(ticket),
          token_(std::move(token)) {}
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    ~CallScope() {
        registry_.remove(callId_, windowId_, ticket_);
        token_->cancel();
    }

private:
    CallRegistry& registry_;
    std::string callId_;
    std::optional<uint32_t> windowId_;
    CallRegistry::Ticket ticket_;
    std::shared_ptr<CancelToken> token_;
};

std::optional<std::string> callIdOf(const Result<json::OrderedJson>& parsed) {
    if (!parsed.ok()) return std::nullopt;
    const auto* v = json::findKey(*parsed, "call-id");
    if (v == nullptr || v->is_null()) return std::nullopt;
    std::string id;
    if (v->is_string())
        id = v->get<std::string>();
    else if (v->is_number())
        id = numberText(*v);
    else
        id = json::dump(*v);
    if (id.empty()) return std::nullopt;
    return id;
}

Result<CallValue> runCall(const BoundMethodTable& table, CallRegistry& registry, BridgeRequest& req,
                          const std::shared_ptr<Window>& target) {
    // The args text is not needed once read: a large value is made from its storage.
    auto parsed = json::parseOwned(std::move(req.args));
    const auto callId = callIdOf(parsed);
    if (!callId) return bridgeError(category::kBinding, "missing argument 'call-id'");
    if (req.method != protocol::method::call::kCall)
        return protocol::unknownMethod(protocol::object::kCall, req.method);

    auto options = decodeOptions(*parsed);  // an object: a call id was found in it
    if (!options.ok()) return bridgeError(category::kBinding, "error parsing call options", options.error());

    if constexpr (log::Level::Debug >= log::kThreshold) {
        log::layer().debug("Binding call started:",
                           {{"id", *callId},
                            options->methodName.empty() ? log::Attr{"method", static_cast<uint64_t>(options->methodId)}
                                                        : log::Attr{"method", options->methodName}});
    }

    const ServiceMethod* method =
        options->methodName.empty() ? table.byId(options->methodId) : table.byName(options->methodName);

    // The call's own context: not ended by the request, cancelled only through the registry.
    CallContext callCtx;
    const std::optional<uint32_t> windowId = target ? std::optional<uint32_t>(target->id()) : std::nullopt;
    std::optional<CallScope> scope;
    if (method != nullptr && method->answersAtOnce) {
        // Over before a cancel could reach it, so it does not hold its id, which would refuse a
        // call starting meanwhile under the same id as ambiguous; it only may not use the id of
        // a call that is running.
        if (registry.running(*callId)) return bridgeError(category::kBinding, "ambiguous call id: " + *callId);
    } else {
        auto token = callCtx.cancel;
        auto ticket = registry.add(*callId, windowId, [token] { token->cancel(); });
        if (!ticket) return bridgeError(category::kBinding, "ambiguous call id: " + *callId);
        scope.emplace(registry, *callId, windowId, *ticket, token);
    }

    if (method == nullptr && !options->methodName.empty()) {
        return bridgeError(category::kBindingFailed, "unknown bound method name '" + options->methodName + "'");
    }
    if (method == nullptr) {
        return bridgeError(category::kBindingFailed, "unknown bound method id " + std::to_string(options->methodId));
    }

    // The record holds the whole arguments and result as JSON, which for a large value costs a
    // copy of it; build it only when debug lines are written at all. The arguments are taken
    // before the call, which uses them up.
    [[maybe_unused]] json::OrderedJson argsJson;
    if constexpr (log::Level::Debug >= log::kThreshold) {
        argsJson = json::OrderedJson::array();
        for (const auto& a : options->args) argsJson.push_back(a);
    }

    // So that a context-taking method can find the window that called it.
    callCtx.window = target;
    Result<CallValue> result = method->invoke(callCtx, options->args);

    if constexpr (log::Level::Debug >= log::kThreshold) {
        log::layer().debug("Binding call complete:", {{"id", *callId},
                                                      {"method", method->qualifiedName},
                                                      {"args", json::dump(argsJson)},
                                                      {"result", json::dump(resultJson(result))}});
    }

    if (result.ok()) return result;
    const auto* failure = result.error().find<CallFailure>();
    if (failure != nullptr && failure->kind == "RuntimeError") {
        return bridgeError(category::kBindingFailed, "Bound method returned an error", result.error());
    }
    return bridgeError(category::kBindingFailed, "failed to call binding", result.error());
}

}  // namespace

std::optional<std::string> readCallId(const std::string& args) {
    return callIdOf(json::parse(args));
}

ObjectHandler makeCallHandler(const BoundMethodTable& table, CallRegistry& registry) {
    return [&table, &registry](CallContext&, BridgeRequest& req, const std::shared_ptr<Window>& target) {
        return runCall(table, registry, req, target);
    };
}

namespace {

// The method a call's args name, read from their top level without building them: the check runs
// for every small call on the GUI thread, ahead of the call's own reading of the same text. Only
// the plain forms the runtime library sends are read here; for anything else (an escape in a
// key or in the name, an id that is not a plain number) it answers nullopt and the args are read
// in full. Where a key repeats, the last one counts, as in the full reading.
std::optional<const ServiceMethod*> quickMethodOf(const BoundMethodTable& table, std::string_view args) {
    if (!json::validate(args).ok()) return nullptr;
    json::TopLevelScanner scan(args);
    if (scan.peek() != '{') return nullptr;
    std::optional<std::string_view> name;
    std::optional<std::string_view> id;
    std::optional<std::string_view> list;
    bool escapedKey = false;
    scan.forEachMember([&](std::string_view key, std::string_view value) {
        escapedKey = key.find('\\') != std::string_view::npos;
        if (escapedKey) return false;
        const std::string_view bare = key.substr(1, key.size() - 2);
        if (text::equalsIgnoringAsciiCase(bare, "methodName"))
            name = value;
        else if (text::equalsIgnoringAsciiCase(bare, "methodID"))
            id = value;
        else if (text::equalsIgnoringAsciiCase(bare, "args"))
            list = value;
        return true;
    });
    if (escapedKey) return std::nullopt;
    // Values the full reading refuses make no method either.
    std::string methodName;
    if (name && *name != "null") {
        if (name->front() != '"') return nullptr;
        if (name->find('\\') != std::string_view::npos) return std::nullopt;
        methodName = std::string(name->substr(1, name->size() - 2));
    }
    uint32_t methodId = 0;
    if (id && *id != "null") {
        uint64_t value = 0;
        const auto [end, ec] = std::from_chars(id->data(), id->data() + id->size(), value);
        if (ec != std::errc() || end != id->data() + id->size() || value > UINT32_MAX) return std::nullopt;
        methodId = static_cast<uint32_t>(value);
    }
    if (list && *list != "null" && list->front() != '[') return nullptr;
    return methodName.empty() ? table.byId(methodId) : table.byName(methodName);
}

}  // namespace

std::function<bool(const std::string& args)> makeCallAtOnceCheck(const BoundMethodTable& table) {
    return [&table](const std::string& args) {
        if (auto quick = quickMethodOf(table, args)) return *quick != nullptr && (*quick)->answersAtOnce;
        auto parsed = json::parse(args);
        if (!parsed.ok() || !parsed->is_object()) return false;
        auto options = decodeOptions(*parsed);
        if (!options.ok()) return false;
        const ServiceMethod* method =
            options->methodName.empty() ? table.byId(options->methodId) : table.byName(options->methodName);
        return method != nullptr && method->answersAtOnce;
    };
}

ObjectHandler makeCancelHandler(CallRegistry& registry) {
    return [&registry](CallContext&, const BridgeRequest& req, const std::shared_ptr<Window>&) -> Result<CallValue> {
        const auto callId = readCallId(req.args);
        if (!callId) return bridgeError(category::kBinding, "missing argument 'call-id'");
        if (registry.cancel(*callId)) log::layer().debug("Binding call cancelled:", {{"id", *callId}});
        return CallValue(Nothing{});
    };
}

}  // namespace ruvo::bridge
