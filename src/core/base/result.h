// Result<T>: a value or an Error. C++20 has no std::expected, so this is the small in-house form.
#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "core/base/error.h"

namespace ruvo {

template <class T>
class [[nodiscard]] Result {
public:
    // Implicit, so that a function returns its value or its error as it is.
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    [[nodiscard]] bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(v_);
    }
    [[nodiscard]] const T& value() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(v_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

    [[nodiscard]] const Error& error() const {
        assert(!ok());
        return std::get<1>(v_);
    }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : e_(std::move(error)) {}  // implicit, as above

    [[nodiscard]] bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    [[nodiscard]] const Error& error() const {
        assert(!ok());
        return *e_;
    }

private:
    std::optional<Error> e_;
};

using Status = Result<void>;

}  // namespace ruvo

// Propagation. Each returns the error of a failed Status or Result from the calling function;
// the _WRAP forms put context in front on the way up ("context: cause", as Error::wrap does).
//   RUVO_TRY(status_expr);
//   RUVO_TRY_WRAP(status_expr, "secrets: write: ");
//   RUVO_ASSIGN_OR_RETURN(auto path, pathFor(key));          // path is the value
//   RUVO_ASSIGN_OR_RETURN_WRAP(auto url, parseUrl(text), "browser: parse url: ");
#define RUVO_TRY(expr)                                               \
    do {                                                             \
        auto ruvo_try_result_ = (expr);                              \
        if (!ruvo_try_result_.ok()) return ruvo_try_result_.error(); \
    } while (0)

#define RUVO_TRY_WRAP(expr, context)                                                               \
    do {                                                                                           \
        auto ruvo_try_result_ = (expr);                                                            \
        if (!ruvo_try_result_.ok()) return ::ruvo::Error::wrap(context, ruvo_try_result_.error()); \
    } while (0)

#define RUVO_CONCAT_INNER_(a, b) a##b
#define RUVO_CONCAT_(a, b) RUVO_CONCAT_INNER_(a, b)

#define RUVO_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr, fail) \
    auto tmp = (expr);                                    \
    if (!tmp.ok()) return fail(tmp.error());              \
    lhs = std::move(tmp).value()

#define RUVO_ASSIGN_OR_RETURN(lhs, expr) \
    RUVO_ASSIGN_OR_RETURN_IMPL_(RUVO_CONCAT_(ruvo_assign_result_, __LINE__), lhs, expr, )

#define RUVO_ASSIGN_OR_RETURN_WRAP(lhs, expr, context)                                  \
    RUVO_ASSIGN_OR_RETURN_IMPL_(RUVO_CONCAT_(ruvo_assign_result_, __LINE__), lhs, expr, \
                                [&](const ::ruvo::Error& e) { return ::ruvo::Error::wrap(context, e); })
