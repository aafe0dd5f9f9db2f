// The table of service methods that the page may call by qualified name or numeric id.
//
// A service is described once, with its methods listed by member pointer:
//
//   auto svc = std::make_shared<SecretsService>();
//   table.bind(ServiceBuilder<SecretsService>("main.SecretsService", svc)
//                  .method("Get", &SecretsService::Get)
//                  .method("Set", &SecretsService::Set)
//                  .build());
//
// Each method's qualified name is the service's type name, ".", the method name; its id is the
// 32-bit FNV-1a hash of that name. The page depends on both, so renaming a method or service
// is a protocol change.
//
// A method may take `CallContext&` as its first parameter to see cancellation and the calling
// window; the page does not send an argument for it. It may answer void, a value, Status or
// Result<T>. Argument and result types are those of bound_method_args.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/large_buffers.h"
#include "core/bridge/bound_method_args.h"
#include "core/bridge/bridge_types.h"

namespace ruvo::bridge {

// Turns an error result into the JSON "cause" of the call failure; nothing when it cannot.
using ErrorMarshaller = std::function<std::optional<json::OrderedJson>(const Error&)>;

// The error's own structured detail as JSON: {} for an error that carries only a message.
std::optional<json::OrderedJson> defaultErrorMarshaller(const Error& error);

// 32-bit FNV-1a over the bytes of the text.
uint32_t methodId(std::string_view qualifiedName);

// What a method gave back, before it is turned into the page's answer.
struct MethodOutcome {
    std::vector<json::OrderedJson> values;
    std::vector<Error> errors;
};

// Argument number `index` (from 0, the context not counted) did not decode.
struct ArgumentFailure {
    size_t index;
    Error error;
};

using RawArgs = std::vector<json::OrderedJson>;
// Decodes the arguments (already checked for their count) and calls the method. The arguments
// are used up: a text argument is moved out of them, not copied (it may be megabytes).
using MethodCall = std::function<std::variant<MethodOutcome, ArgumentFailure>(CallContext&, RawArgs&)>;

struct ServiceMethod {
    std::string qualifiedName;
    std::string name;
    uint32_t id = 0;
    std::vector<std::string> parameters;  // type names, the context excluded
    std::vector<std::string> results;     // type names
    bool takesContext = false;
    bool variadic = false;
    bool answersAtOnce = false;  // see ServiceBuilder::answersAtOnce
    ErrorMarshaller errorMarshaller;
    MethodCall call;

    // Checks the count, decodes, calls and shapes the answer: nothing, one value or a list.
    // Every failure carries a CallFailure ("TypeError" for argument problems, "RuntimeError"
    // for errors the method returned and for exceptions escaping it).
    [[nodiscard]] Result<CallValue> invoke(CallContext& ctx, RawArgs& args) const;
};

// One method as a service describes it, before binding gives it its id and marshaller.
struct MethodSpec {
    std::string name;
    std::vector<std::string> parameters;
    std::vector<std::string> results;
    bool takesContext = false;
    bool variadic = false;
    bool answersAtOnce = false;
    MethodCall call;
};

struct ServiceDefinition {
    std::string typeName;             // "main.SecretsService": module, ".", type
    std::string name;                 // option name shown in start errors; empty: the type name
    ErrorMarshaller errorMarshaller;  // the service's own; empty: the application's or the default
    std::vector<MethodSpec> methods;

    [[nodiscard]] std::string displayName() const { return name.empty() ? typeName : name; }
};

class BoundMethodTable {
public:
    // `aliases` maps an alias id to a method id; `errorMarshaller` is the application's.
    explicit BoundMethodTable(std::map<uint32_t, uint32_t> aliases = {}, ErrorMarshaller errorMarshaller = {});

    // Enters every method of the service in name order, or nothing when one of them clashes
    // with a name or id already present: the error is wrapped as
    // "cannot bind service methods: %w". Called before requests are served; not locked.
    Status bind(const ServiceDefinition& service);

    [[nodiscard]] const ServiceMethod* byName(std::string_view qualifiedName) const;
    // An alias id is first replaced by the id it stands for.
    [[nodiscard]] const ServiceMethod* byId(uint32_t id) const;
    [[nodiscard]] size_t size() const { return byName_.size(); }

private:
    std::map<std::string, std::shared_ptr<const ServiceMethod>, std::less<>> byName_;
    std::map<uint32_t, std::shared_ptr<const ServiceMethod>> byId_;
    std::map<uint32_t, uint32_t> aliases_;
    ErrorMarshaller errorMarshaller_;
};

// Binds the services in order; the first failure stops and reads
// "error starting service '%s': %w" with the service's display name.
Status bindServices(BoundMethodTable& table, const std::vector<ServiceDefinition>& services);

namespace detail {

template <class T>
using Plain = std::remove_cv_t<std::remove_reference_t<T>>;

template <class T>
struct IsVariadic : std::false_type {};
template <class T>
struct IsVariadic<Variadic<T>> : std::true_type {};

// How each kind of return type becomes values and errors.
template <class R>
struct ResultShape {
    static std::vector<std::string> names() { return {ArgCodec<R>::typeName()}; }
    static void collect(R&& r, MethodOutcome& out) { out.values.push_back(ArgCodec<R>::encode(r)); }
};
template <>
struct ResultShape<void> {
    static std::vector<std::string> names() { return {}; }
};
template <>
struct ResultShape<Status> {
    static std::vector<std::string> names() { return {"error"}; }
    static void collect(Status&& s, MethodOutcome& out) {
        if (!s.ok()) out.errors.push_back(s.error());
    }
};
template <class T>
struct ResultShape<Result<T>> {
    static std::vector<std::string> names() { return {ArgCodec<T>::typeName(), "error"}; }
    static void collect(Result<T>&& r, MethodOutcome& out) {
        if (r.ok())
            out.values.push_back(ArgCodec<T>::encode(std::move(r).value()));
        else
            out.errors.push_back(r.error());
    }
};

template <class... A>
struct ArgList {
    static constexpr size_t count = sizeof...(A);
    static std::vector<std::string> names() { return {ArgCodec<Plain<A>>::typeName()...}; }

    // Decodes every argument in order into a tuple, stopping at the first that does not fit.
    static std::variant<std::tuple<Plain<A>...>, ArgumentFailure> decode(RawArgs& raw) {
        std::tuple<std::optional<Plain<A>>...> slots;
        std::optional<ArgumentFailure> failure;
        decodeInto(raw, slots, failure, std::index_sequence_for<A...>{});
        if (failure) return std::move(*failure);
        return std::apply([](auto&... s) { return std::tuple<Plain<A>...>(std::move(*s)...); }, slots);
    }

private:
    template <class Slots, size_t... I>
    static void decodeInto(RawArgs& raw, Slots& slots, std::optional<ArgumentFailure>& failure,
                           std::index_sequence<I...>) {
        (decodeOne<I>(raw, slots, failure), ...);
    }
    template <size_t I, class Slots>
    static void decodeOne(RawArgs& raw, Slots& slots, std::optional<ArgumentFailure>& failure) {
        if (failure) return;
        using T = std::tuple_element_t<I, std::tuple<Plain<A>...>>;
        auto r = ArgCodec<T>::decode(std::move(raw[I]));
        if (r.ok())
            std::get<I>(slots).emplace(std::move(r).value());
        else
            failure = ArgumentFailure{I, r.error()};
    }
};

// A text argument that the method only read (it took it by reference) is done with once the
// method returns; one of megabytes (a value to store) leaves its buffer to the next large call.
template <class T>
void recycleArgument(T& /*unused*/) {}
inline void recycleArgument(std::string& text) {
    if (text.capacity() >= large_buffers::kMinKept) large_buffers::giveBack(std::move(text));
}

// Builds the MethodCall for `fn(ctx?, args...)` where `fn` is any callable taking those.
template <bool WithContext, class R, class... A>
struct MethodShape {
    template <class Fn>
    static MethodSpec spec(std::string name, Fn fn) {
        MethodSpec spec;
        spec.name = std::move(name);
        spec.parameters = ArgList<A...>::names();
        spec.results = ResultShape<R>::names();
        spec.takesContext = WithContext;
        if constexpr (sizeof...(A) > 0) {
            using Last = Plain<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>;
            spec.variadic = IsVariadic<Last>::value;
        }
        spec.call = [fn = std::move(fn)](CallContext& ctx,
                                         RawArgs& raw) -> std::variant<MethodOutcome, ArgumentFailure> {
            auto decoded = ArgList<A...>::decode(raw);
            if (auto* failure = std::get_if<ArgumentFailure>(&decoded)) return std::move(*failure);
            auto& args = std::get<0>(decoded);
            MethodOutcome out;
            auto run = [&](auto&&... a) -> decltype(auto) {
                if constexpr (WithContext)
                    return fn(ctx, std::move(a)...);
                else
                    return fn(std::move(a)...);
            };
            if constexpr (std::is_void_v<R>) {
                std::apply(run, args);
            } else {
                ResultShape<R>::collect(std::apply(run, args), out);
            }
            std::apply([](auto&... a) { (recycleArgument(a), ...); }, args);
            return out;
        };
        return spec;
    }
};

template <class S, class R, class... A>
struct MemberShape : MethodShape<false, R, A...> {};
template <class S, class R, class... A>
struct MemberShape<S, R, CallContext&, A...> : MethodShape<true, R, A...> {};

}  // namespace detail

// Describes a service of type S for binding. Methods may be given in any order; binding sorts
// them by name. Methods are called on the shared instance from any worker thread at once, so S
// must tolerate concurrent calls.
template <class S>
class ServiceBuilder {
public:
    ServiceBuilder(std::string typeName, std::shared_ptr<S> instance) : instance_(std::move(instance)) {
        def_.typeName = std::move(typeName);
    }

    template <class R, class... A>
    ServiceBuilder& method(std::string name, R (S::*fn)(A...)) {
        return add<R, A...>(std::move(name), fn);
    }
    template <class R, class... A>
    ServiceBuilder& method(std::string name, R (S::*fn)(A...) const) {
        return add<R, A...>(std::move(name), fn);
    }

    // Marks the method added last as one that answers at once: it waits for nothing (no file, no
    // network, no person, no lock held for long) and touches nothing the GUI thread may not. The
    // shell then runs it in the engine's own callback on the GUI thread, as a bare engine program
    // answers, instead of handing it to a worker and the answer back. A method that may wait
    // must not be marked: it would freeze the window while it waits.
    ServiceBuilder& answersAtOnce() {
        if (!def_.methods.empty()) def_.methods.back().answersAtOnce = true;
        return *this;
    }

    // The name shown in start-up errors instead of the type name.
    ServiceBuilder& name(std::string n) {
        def_.name = std::move(n);
        return *this;
    }
    ServiceBuilder& errorMarshaller(ErrorMarshaller m) {
        def_.errorMarshaller = std::move(m);
        return *this;
    }

    [[nodiscard]] ServiceDefinition build() const { return def_; }

private:
    template <class R, class... A, class Fn>
    ServiceBuilder& add(std::string name, Fn fn) {
        auto self = instance_;
        auto bound = [self, fn](auto&&... a) -> R { return ((*self).*fn)(std::forward<decltype(a)>(a)...); };
        def_.methods.push_back(detail::MemberShape<S, R, A...>::spec(std::move(name), std::move(bound)));
        return *this;
    }

    std::shared_ptr<S> instance_;
    ServiceDefinition def_;
};

}  // namespace ruvo::bridge
