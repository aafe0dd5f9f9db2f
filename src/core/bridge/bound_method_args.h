// Turning the page's JSON arguments into the C++ parameter types of a bound method, and a
// method's results back into JSON.
//
// Supported parameter and result types: std::string, bool, the integer types, double, float,
// std::vector<T>, std::map<std::string, T>, std::optional<T> and json::OrderedJson (taken raw).
// To make another type usable, specialise ArgCodec<T> with typeName(), decode() and encode().
//
// Decoding follows the bridge's reading rules: a JSON null gives the type's zero value, every
// other mismatch is an error whose text names the JSON kind and the wanted type, such as
// "json: cannot decode number into text".
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/base/result.h"
#include "core/json/classic_json.h"

namespace ruvo::bridge {

// Structured detail that the default error marshaller hands to the page as the failure's cause.
// Errors without such a detail reach the page with the cause {}.
struct MarshallableDetail : ErrorDetail {
    [[nodiscard]] virtual json::OrderedJson toJson() const = 0;
};

// Describes why a JSON value did not fit a parameter.
struct DecodeErrorDetail : MarshallableDetail {
    std::string value;  // the JSON kind met, e.g. "number"
    std::string type;   // the wanted type, e.g. "text"
    std::string path;   // where inside the argument, e.g. "[2]" or ".name"; empty at the top

    [[nodiscard]] json::OrderedJson toJson() const override;
};

// The JSON kind of a value as decoder errors name it: "null", "boolean", "number", "string",
// "array" or "object" (a number with a fraction or out of range is "number 1.5").
std::string jsonKind(const json::OrderedJson& value, bool withNumber = false);

// "json: cannot decode <kind> into <type>" (plus " at <path>" inside lists and maps).
Error decodeError(const json::OrderedJson& value, std::string type, std::string path = {}, bool withNumber = false);

// Prefixes the location of an element to a decode error raised inside it.
Error atPath(const Error& inner, const std::string& step);

template <class T, class Enable = void>
struct ArgCodec;

template <>
struct ArgCodec<std::string> {
    static std::string typeName() { return "text"; }
    static Result<std::string> decode(const json::OrderedJson& v) {
        if (v.is_null()) return std::string();
        if (!v.is_string()) return decodeError(v, typeName());
        return v.get<std::string>();
    }
    // An argument the call is done with: its text is moved out rather than copied.
    static Result<std::string> decode(json::OrderedJson&& v) {
        if (v.is_string()) return std::move(v.get_ref<std::string&>());
        return decode(static_cast<const json::OrderedJson&>(v));
    }
    static json::OrderedJson encode(const std::string& s) { return s; }
    static json::OrderedJson encode(std::string&& s) { return std::move(s); }
};

template <>
struct ArgCodec<bool> {
    static std::string typeName() { return "boolean"; }
    static Result<bool> decode(const json::OrderedJson& v) {
        if (v.is_null()) return false;
        if (!v.is_boolean()) return decodeError(v, typeName());
        return v.get<bool>();
    }
    static json::OrderedJson encode(bool b) { return b; }
};

template <class T>
struct ArgCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static std::string typeName() {
        std::string bits = std::to_string(sizeof(T) * 8) + "-bit integer";
        return std::is_signed_v<T> ? bits : "unsigned " + bits;
    }
    static Result<T> decode(const json::OrderedJson& v) {
        if (v.is_null()) return T{};
        if (v.is_number_integer()) {
            // nlohmann keeps integers as int64 or uint64; check the range of T against either.
            if (v.is_number_unsigned()) {
                const auto u = v.get<uint64_t>();
                if (u <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(u);
            } else {
                const auto s = v.get<int64_t>();
                if (s >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                    (s < 0 || static_cast<uint64_t>(s) <= static_cast<uint64_t>(std::numeric_limits<T>::max()))) {
                    return static_cast<T>(s);
                }
            }
            return decodeError(v, typeName(), {}, true);
        }
        if (v.is_number_float()) {
            // 7.0 is an integer written with a fraction; 7.5 or 1e40 is not a T.
            const double d = v.get<double>();
            if (std::trunc(d) == d && d >= static_cast<double>(std::numeric_limits<T>::min()) &&
                d < static_cast<double>(std::numeric_limits<T>::max()) + 1.0) {
                return static_cast<T>(d);
            }
            return decodeError(v, typeName(), {}, true);
        }
        return decodeError(v, typeName());
    }
    static json::OrderedJson encode(T n) { return n; }
};

template <class T>
struct ArgCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static std::string typeName() { return "number"; }
    static Result<T> decode(const json::OrderedJson& v) {
        if (v.is_null()) return T{};
        if (!v.is_number()) return decodeError(v, typeName());
        return v.get<T>();
    }
    static json::OrderedJson encode(T n) { return n; }
};

template <>
struct ArgCodec<json::OrderedJson> {
    static std::string typeName() { return "JSON value"; }
    static Result<json::OrderedJson> decode(const json::OrderedJson& v) { return v; }
    static json::OrderedJson encode(const json::OrderedJson& v) { return v; }
};

template <class T>
struct ArgCodec<std::optional<T>> {
    static std::string typeName() { return "optional " + ArgCodec<T>::typeName(); }
    static Result<std::optional<T>> decode(const json::OrderedJson& v) {
        if (v.is_null()) return std::optional<T>();
        auto inner = ArgCodec<T>::decode(v);
        if (!inner.ok()) return inner.error();
        return std::optional<T>(std::move(inner).value());
    }
    static json::OrderedJson encode(const std::optional<T>& v) {
        return v ? ArgCodec<T>::encode(*v) : json::OrderedJson(nullptr);
    }
};

template <class T>
struct ArgCodec<std::vector<T>> {
    static std::string typeName() { return "list of " + ArgCodec<T>::typeName(); }
    static Result<std::vector<T>> decode(const json::OrderedJson& v) {
        std::vector<T> out;
        if (v.is_null()) return out;
        if (!v.is_array()) return decodeError(v, typeName());
        out.reserve(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            auto element = ArgCodec<T>::decode(v[i]);
            if (!element.ok()) return atPath(element.error(), "[" + std::to_string(i) + "]");
            out.push_back(std::move(element).value());
        }
        return out;
    }
    static json::OrderedJson encode(const std::vector<T>& list) {
        json::OrderedJson out = json::OrderedJson::array();
        for (const auto& e : list) out.push_back(ArgCodec<T>::encode(e));
        return out;
    }
};

template <class T>
struct ArgCodec<std::map<std::string, T>> {
    static std::string typeName() { return "map of " + ArgCodec<T>::typeName(); }
    static Result<std::map<std::string, T>> decode(const json::OrderedJson& v) {
        std::map<std::string, T> out;
        if (v.is_null()) return out;
        if (!v.is_object()) return decodeError(v, typeName());
        for (auto it = v.begin(); it != v.end(); ++it) {
            auto element = ArgCodec<T>::decode(it.value());
            if (!element.ok()) return atPath(element.error(), "." + it.key());
            out[it.key()] = std::move(element).value();  // a repeated key overrides
        }
        return out;
    }
    static json::OrderedJson encode(const std::map<std::string, T>& map) {
        json::OrderedJson out = json::OrderedJson::object();
        for (const auto& [k, e] : map) out[k] = ArgCodec<T>::encode(e);
        return out;
    }
};

// The last parameter of a variadic method: the page sends its values as one JSON array.
template <class T>
struct Variadic : std::vector<T> {
    using std::vector<T>::vector;
};

template <class T>
struct ArgCodec<Variadic<T>> {
    static std::string typeName() { return "..." + ArgCodec<T>::typeName(); }
    static Result<Variadic<T>> decode(const json::OrderedJson& v) {
        auto list = ArgCodec<std::vector<T>>::decode(v);
        if (!list.ok()) return list.error();
        Variadic<T> out;
        out.assign(std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
        return out;
    }
};

}  // namespace ruvo::bridge
