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

// What a call runs: read from its args in the plain form (plainCall) or in full.
struct CallPlan {
    std::string callId;
    std::string methodName;
    uint32_t methodId = 0;
    RawArgs args;
    const ServiceMethod* method = nullptr;  // none: the table has no such method
};

// The members a call reads, as the raw text of their values at the args' top level: the plain
// forms the runtime library sends are read from these without building JSON values, which for
// a small call cost more than the rest of its reading. Where a key repeats, in any case, the
// last one counts, as in the full reading.
struct CallMembers {
    std::optional<std::string_view> callId;
    std::optional<std::string_view> name;
    std::optional<std::string_view> id;
    std::optional<std::string_view> list;
};

enum class MembersRead { Read, NotAnObject, EscapedKey };

// For args that are valid JSON. An escape in a key leaves the reading to the full one, which
// unescapes keys before it compares them.
MembersRead readMembers(std::string_view args, CallMembers& out) {
    json::TopLevelScanner scan(args);
    if (scan.peek() != '{') return MembersRead::NotAnObject;
    bool escapedKey = false;
    scan.forEachMember([&](std::string_view key, std::string_view value) {
        escapedKey = key.find('\\') != std::string_view::npos;
        if (escapedKey) return false;
        const std::string_view bare = key.substr(1, key.size() - 2);
        if (text::equalsIgnoringAsciiCase(bare, "call-id"))
            out.callId = value;
        else if (text::equalsIgnoringAsciiCase(bare, "methodName"))
            out.name = value;
        else if (text::equalsIgnoringAsciiCase(bare, "methodID"))
            out.id = value;
        else if (text::equalsIgnoringAsciiCase(bare, "args"))
            out.list = value;
        return true;
    });
    return escapedKey ? MembersRead::EscapedKey : MembersRead::Read;
}

// The text of a plain JSON string (no escapes), or nothing.
std::optional<std::string_view> plainText(std::string_view raw) {
    if (raw.size() < 2 || raw.front() != '"' || raw.find('\\') != std::string_view::npos) return std::nullopt;
    return raw.substr(1, raw.size() - 2);
}

// The method the members name: null where the full reading finds none or refuses the call,
// nothing where only the full reading can tell (an escape in the name, an id in another form).
std::optional<const ServiceMethod*> plainMethod(const BoundMethodTable& table, const CallMembers& m) {
    std::string_view methodName;
    if (m.name && *m.name != "null") {
        if (m.name->front() != '"') return nullptr;
        auto name = plainText(*m.name);
        if (!name) return std::nullopt;
        methodName = *name;
    }
    uint32_t methodId = 0;
    if (m.id && *m.id != "null") {
        uint64_t value = 0;
        const auto [end, ec] = std::from_chars(m.id->data(), m.id->data() + m.id->size(), value);
        if (ec != std::errc() || end != m.id->data() + m.id->size() || value > UINT32_MAX) return std::nullopt;
        methodId = static_cast<uint32_t>(value);
    }
    // Values the full reading refuses make no method either.
    if (m.list && *m.list != "null" && m.list->front() != '[') return nullptr;
    return methodName.empty() ? table.byId(methodId) : table.byName(methodName);
}

// The method a call's args name, for the check that runs for every small call on the GUI
// thread ahead of the call's own reading of the same text. Nothing: read the args in full.
std::optional<const ServiceMethod*> quickMethodOf(const BoundMethodTable& table, const BridgeRequest& req) {
    if (!req.argsChecked && !json::validate(req.args).ok()) return nullptr;
    CallMembers m;
    switch (readMembers(req.args, m)) {
        case MembersRead::NotAnObject:
            return nullptr;
        case MembersRead::EscapedKey:
            return std::nullopt;
        case MembersRead::Read:
            break;
    }
    return plainMethod(table, m);
}

// Larger args are read in full, which makes a long text argument from the args' own storage
// instead of copying it.
constexpr size_t kPlainCallLimit = size_t{64} * 1024;

bool emptyList(std::string_view list) {
    list.remove_prefix(1);
    const size_t end = list.find_first_not_of(" \t\r\n");
    return end != std::string_view::npos && list[end] == ']';
}

// A call in the plain form: a method of the table named by a plain name or a decimal id, a
// plain non-empty text id and a list of arguments (or none), in args the decoder has checked.
// Anything else, and every refusal, is left to the full reading, which answers it as before.
std::optional<CallPlan> plainCall(const BoundMethodTable& table, const BridgeRequest& req) {
    if (!req.argsChecked || req.args.size() > kPlainCallLimit || req.method != protocol::method::call::kCall) {
        return std::nullopt;
    }
    CallMembers m;
    if (readMembers(req.args, m) != MembersRead::Read || !m.callId) return std::nullopt;
    auto callId = plainText(*m.callId);
    if (!callId || callId->empty()) return std::nullopt;
    auto method = plainMethod(table, m);
    if (!method || *method == nullptr) return std::nullopt;

    CallPlan plan;
    if (m.list && m.list->front() == '[' && !emptyList(*m.list)) {
        auto list = json::parse(*m.list);
        if (!list.ok() || !list->is_array()) return std::nullopt;
        auto& items = list->get_ref<json::OrderedJson::array_t&>();
        plan.args.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    plan.callId = std::string(*callId);
    if (m.name && *m.name != "null") plan.methodName = std::string(*plainText(*m.name));
    plan.method = *method;
    plan.methodId = plan.methodName.empty() ? (*method)->id : 0;
    return plan;
}

// The whole reading: every form the args may take, and every refusal with its error.
Result<CallPlan> fullPlan(const BoundMethodTable& table, BridgeRequest& req) {
    // The args text is not needed once read: a large value is made from its storage.
    auto parsed = json::parseOwned(std::move(req.args));
    const auto callId = callIdOf(parsed);
    if (!callId) return bridgeError(category::kBinding, "missing argument 'call-id'");
    if (req.method != protocol::method::call::kCall)
        return protocol::unknownMethod(protocol::object::kCall, req.method);

    auto options = decodeOptions(*parsed);  // an object: a call id was found in it
    if (!options.ok()) return bridgeError(category::kBinding, "error parsing call options", options.error());

    CallPlan plan;
    plan.callId = *callId;
    plan.methodName = std::move(options->methodName);
    plan.methodId = options->methodId;
    plan.args = std::move(options->args);
    plan.method = plan.methodName.empty() ? table.byId(plan.methodId) : table.byName(plan.methodName);
    return plan;
}

Result<CallValue> runCall(const BoundMethodTable& table, CallRegistry& registry, BridgeRequest& req,
                          const std::shared_ptr<Window>& target) {
    std::optional<CallPlan> plain = plainCall(table, req);
    Result<CallPlan> read = plain ? Result<CallPlan>(std::move(*plain)) : fullPlan(table, req);
    if (!read.ok()) return read.error();
    CallPlan& call = *read;

    if constexpr (log::Level::Debug >= log::kThreshold) {
        log::layer().debug("Binding call started:",
                           {{"id", call.callId},
                            call.methodName.empty() ? log::Attr{"method", static_cast<uint64_t>(call.methodId)}
                                                    : log::Attr{"method", log::PageText{call.methodName}}});
    }

    const ServiceMethod* method = call.method;
    // The call's own context: not ended by the request, cancelled only through the registry.
    CallContext callCtx;
    const std::optional<uint32_t> windowId = target ? std::optional<uint32_t>(target->id()) : std::nullopt;
    std::optional<CallScope> scope;
    if (method != nullptr && method->answersAtOnce) {
        // Over before a cancel could reach it, so it does not hold its id, which would refuse a
        // call starting meanwhile under the same id as ambiguous; it only may not use the id of
        // a call that is running.
        if (registry.running(call.callId)) return bridgeError(category::kBinding, "ambiguous call id: " + call.callId);
    } else {
        auto token = callCtx.cancel;
        auto ticket = registry.add(call.callId, windowId, [token] { token->cancel(); });
        if (!ticket) return bridgeError(category::kBinding, "ambiguous call id: " + call.callId);
        scope.emplace(registry, call.callId, windowId, *ticket, token);
    }

    if (method == nullptr && !call.methodName.empty()) {
        return bridgeError(category::kBindingFailed, "unknown bound method name '" + call.methodName + "'");
    }
    if (method == nullptr) {
        return bridgeError(category::kBindingFailed, "unknown bound method id " + std::to_string(call.methodId));
    }

    // The record holds the whole arguments and result as JSON, which for a large value costs a
    // copy of it; build it only when debug lines are written at all. The arguments are taken
    // before the call, which uses them up.
    [[maybe_unused]] json::OrderedJson argsJson;
    if constexpr (log::Level::Debug >= log::kThreshold) {
        argsJson = json::OrderedJson::array();
        for (const auto& a : call.args) argsJson.push_back(a);
    }

    // So that a context-taking method can find the window that called it.
    callCtx.window = target;
    Result<CallValue> result = method->invoke(callCtx, call.args);

    if constexpr (log::Level::Debug >= log::kThreshold) {
        log::layer().debug("Binding call complete:", {{"id", call.callId},
                                                      {"method", method->qualifiedName},
                                                      {"args", log::PageText{json::dump(argsJson)}},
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

std::function<bool(const BridgeRequest& req)> makeCallAtOnceCheck(const BoundMethodTable& table) {
    return [&table](const BridgeRequest& req) {
        if (auto quick = quickMethodOf(table, req)) return *quick != nullptr && (*quick)->answersAtOnce;
        auto parsed = json::parse(req.args);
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
