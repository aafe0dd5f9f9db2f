/*
 * Registers the methods of services and runs calls to them. bind turns each method description
 * into a ServiceMethod, checks the whole service for clashes and only then enters it under its
 * name and its hashed id. A call looks its method up by either key and runs invoke, which checks
 * the argument count, calls the stored function and turns the outcome into an answer or a failure.
 * Failures carry a message, a kind and, where there is one, a cause made by the method's error
 * marshaller.
 */
#include "core/bridge/bound_methods.h"

#include <algorithm>
#include <exception>

#include "core/log/log.h"
#include "core/log/stack_trace.h"

namespace ruvo::bridge {

namespace {

constexpr const char* kTypeError = "TypeError";
constexpr const char* kRuntimeError = "RuntimeError";

// bind sets a marshaller on each method it builds; the default covers a ServiceMethod without one.
std::optional<json::OrderedJson> marshal(const ServiceMethod& m, const Error& e) {
    return m.errorMarshaller ? m.errorMarshaller(e) : defaultErrorMarshaller(e);
}

// No value gives an empty answer, one value travels bare, and several become a JSON array in
// result order.
Result<CallValue> answer(std::vector<json::OrderedJson>&& values) {
    if (values.empty()) return CallValue(Nothing{});
    if (values.size() == 1) {
        // A text travels as text/plain, anything else as JSON.
        if (values[0].is_string()) return CallValue(std::move(values[0].get_ref<std::string&>()));
        return CallValue(std::move(values[0]));
    }
    json::OrderedJson list = json::OrderedJson::array();
    for (auto& v : values) list.push_back(std::move(v));
    return CallValue(std::move(list));
}

// The messages are joined one per line. A single error's cause is passed bare, while several
// causes form an array in the order of the errors.
Result<CallValue> returnedErrors(const ServiceMethod& m, const std::vector<Error>& errors) {
    std::string message;
    for (size_t i = 0; i < errors.size(); ++i) {
        if (i > 0) message += "\n";
        message += errors[i].text();
    }
    std::optional<json::OrderedJson> cause;
    if (errors.size() == 1) {
        cause = marshal(m, errors[0]);
    } else {
        json::OrderedJson list = json::OrderedJson::array();
        // An error without a cause becomes null, so positions in the array still match the errors.
        for (const auto& e : errors) list.push_back(marshal(m, e).value_or(nullptr));
        cause = std::move(list);
    }
    return callFailure(std::move(message), std::move(cause), kRuntimeError);
}

// An exception escaped the method: report it like the shell's other caught faults, but keep
// serving; only this call fails.
Result<CallValue> panicked(const ServiceMethod& m, const std::string& what) {
    log::layer().error("panic in bound method " + m.qualifiedName + ": " + what + "\n" + log::captureStack(1, 32));
    return callFailure(m.qualifiedName + ": panic: " + what, std::nullopt, kRuntimeError);
}

}  // namespace

// An error without a marshallable detail gives {}, whereas a detail whose toJson throws gives no
// cause at all. Catching here keeps a failing detail from replacing the error being reported.
std::optional<json::OrderedJson> defaultErrorMarshaller(const Error& error) {
    const auto* detail = dynamic_cast<const MarshallableDetail*>(error.detail());
    if (detail == nullptr) return json::OrderedJson::object();
    try {
        return detail->toJson();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// This is the 32-bit FNV-1a hash: xor the byte, then multiply, with the product wrapping modulo
// 2^32. The id depends on the full qualified name, so renaming a type or method changes it.
uint32_t methodId(std::string_view qualifiedName) {
    uint32_t hash = 2166136261u;
    for (const char c : qualifiedName) {
        // Where char is signed, a byte from 0x80 up would otherwise be sign-extended and alter the
        // upper bits of the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

Result<CallValue> ServiceMethod::invoke(CallContext& ctx, RawArgs& args) const {
    // The context is added to both counts, so it never causes a mismatch but does show in the
    // message: a method with a context and two parameters, given one value, "expects 3 arguments,
    // got 2".
    const size_t extra = takesContext ? 1 : 0;
    const size_t expected = parameters.size() + extra;
    const size_t given = args.size() + extra;
    if (expected != given) {
        return callFailure(
            qualifiedName + " expects " + std::to_string(expected) + " arguments, got " + std::to_string(given),
            std::nullopt, kTypeError);
    }

    std::variant<MethodOutcome, ArgumentFailure> outcome;
    try {
        // Exceptions stop here and become a failure of this call. Argument and method errors come
        // back as values instead and are handled below.
        outcome = call(ctx, args);
    } catch (const std::exception& e) {
        return panicked(*this, e.what());
    } catch (...) {
        return panicked(*this, "unknown exception");
    }

    if (auto* failure = std::get_if<ArgumentFailure>(&outcome)) {
        return callFailure("could not parse argument #" + std::to_string(failure->index) + ": " + failure->error.text(),
                           marshal(*this, failure->error), kTypeError);
    }
    auto& done = std::get<MethodOutcome>(outcome);
    // Errors take precedence: if there is at least one, the values returned beside it are dropped.
    if (!done.errors.empty()) return returnedErrors(*this, done.errors);
    return answer(std::move(done.values));
}

BoundMethodTable::BoundMethodTable(std::map<uint32_t, uint32_t> aliases, ErrorMarshaller errorMarshaller)
    : aliases_(std::move(aliases)), errorMarshaller_(std::move(errorMarshaller)) {}

// Methods are handled in name order, so log lines and the first clash reported do not depend on
// the order of declaration. Only pointers into the service's list are sorted, and they are not
// kept after this call.
Status BoundMethodTable::bind(const ServiceDefinition& service) {
    std::vector<const MethodSpec*> specs;
    specs.reserve(service.methods.size());
    for (const auto& m : service.methods) specs.push_back(&m);
    std::stable_sort(specs.begin(), specs.end(),
                     [](const MethodSpec* a, const MethodSpec* b) { return a->name < b->name; });

    // The service's own marshaller wins over the table's. If the chosen one returns nothing for an
    // error, the default marshaller is asked.
    ErrorMarshaller own = service.errorMarshaller ? service.errorMarshaller : errorMarshaller_;
    ErrorMarshaller marshaller = defaultErrorMarshaller;
    if (own) {
        // The marshaller is captured by value because the stored methods keep this closure after
        // bind returns.
        marshaller = [own](const Error& e) {
            auto out = own(e);
            return out ? out : defaultErrorMarshaller(e);
        };
    }

    // Every method is checked before any is entered, so a clash leaves the table untouched.
    std::vector<std::shared_ptr<ServiceMethod>> built;
    // These two maps cover the service being bound, while byName_ and byId_ cover those bound
    // before; a clash can be with either. The plain pointers stay valid because built owns the
    // methods.
    std::map<std::string, const ServiceMethod*, std::less<>> names;
    std::map<uint32_t, const ServiceMethod*> ids;
    for (const MethodSpec* spec : specs) {
        auto m = std::make_shared<ServiceMethod>();
        m->qualifiedName = service.typeName + "." + spec->name;
        m->name = spec->name;
        m->id = methodId(m->qualifiedName);
        m->parameters = spec->parameters;
        m->results = spec->results;
        m->takesContext = spec->takesContext;
        m->variadic = spec->variadic;
        m->answersAtOnce = spec->answersAtOnce;
        m->errorMarshaller = marshaller;
        m->call = spec->call;

        // A call answered at once runs to its end before anything else can reach it, so it can
        // never be cancelled: a method that watches for cancellation must be able to wait.
        if (m->answersAtOnce && m->takesContext) {
            return Error::wrap("cannot bind service methods: ",
                               Error("bound method '" + m->qualifiedName +
                                     "' takes a call context and so may not answer at once: such a call could never "
                                     "be cancelled"));
        }
        // Names are compared before ids: equal names hash alike, so a duplicate would otherwise be
        // reported as a hash collision.
        if (byName_.count(m->qualifiedName) != 0 || names.count(m->qualifiedName) != 0) {
            return Error::wrap("cannot bind service methods: ",
                               Error("bound method '" + m->qualifiedName +
                                     "' is already registered. Please note that you can register at most one service "
                                     "of each type; additional instances must be wrapped in dedicated structs"));
        }
        const ServiceMethod* existing = nullptr;
        if (auto it = byId_.find(m->id); it != byId_.end()) existing = it->second.get();
        if (auto it = ids.find(m->id); it != ids.end()) existing = it->second;
        if (existing != nullptr) {
            return Error::wrap("cannot bind service methods: ",
                               Error("oh wow, we're sorry about this! Amazingly, a hash collision was detected for "
                                     "method '" +
                                     m->qualifiedName + "' (it generates the same hash as '" + existing->qualifiedName +
                                     "'). To use this method, please rename it. Sorry :("));
        }

        log::Attrs attrs{{"fqn", m->qualifiedName}, {"id", static_cast<uint64_t>(m->id)}};
        for (const auto& [alias, target] : aliases_) {
            if (target == m->id) attrs.push_back({"alias", static_cast<uint64_t>(alias)});
        }
        log::layer().debug("Registering bound method:", attrs);

        // The pointers are taken before m is moved into the list, which leaves it empty.
        names[m->qualifiedName] = m.get();
        ids[m->id] = m.get();
        built.push_back(std::move(m));
    }

    // Nothing is refused from here on. Both maps share ownership of the same method object, so a
    // lookup by name and one by id give the same pointer.
    for (auto& m : built) {
        byName_[m->qualifiedName] = m;
        byId_[m->id] = m;
    }
    return {};
}

const ServiceMethod* BoundMethodTable::byName(std::string_view qualifiedName) const {
    auto it = byName_.find(qualifiedName);
    return it == byName_.end() ? nullptr : it->second.get();
}

const ServiceMethod* BoundMethodTable::byId(uint32_t id) const {
    // An alias is resolved before the real ids, so it hides a method whose own id equals it. Only
    // one step is followed: an alias that points to another alias is not resolved further.
    if (auto alias = aliases_.find(id); alias != aliases_.end()) id = alias->second;
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second.get();
}

// Binding stops at the first service that fails, and the services before it stay in the table.
Status bindServices(BoundMethodTable& table, const std::vector<ServiceDefinition>& services) {
    for (const auto& service : services) {
        auto bound = table.bind(service);
        if (!bound.ok()) return Error::wrap("error starting service '" + service.displayName() + "': ", bound.error());
    }
    return {};
}

}  // namespace ruvo::bridge
