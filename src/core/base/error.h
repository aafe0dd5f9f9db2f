// Errors as values: a text, an optional cause that stays reachable, an optional system error
// code and an optional typed detail (for example a bridge category or a call failure record).
//
// Every layer that passes an error on puts its own context in front of the cause's text
// ("secrets: write: " + cause), while callers can still test the cause: by its system code
// (`hasCode(ENOENT)`) or by searching the chain for a typed detail (`find<CallFailure>()`).
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace ruvo {

// Base for typed payloads carried by an error. Derive, then search with Error::find<T>().
struct ErrorDetail {
    virtual ~ErrorDetail() = default;
};

class Error {
public:
    // A plain error with a text and nothing else.
    explicit Error(std::string text);

    // An error whose text is `text` and whose cause is `cause` (the cause's text is not added;
    // use wrap() for the usual "context: cause" form).
    Error(std::string text, Error cause);

    // "prefix" + cause text, with the cause attached. Example: Error::wrap("secrets: write: ", e).
    static Error wrap(std::string_view prefix, const Error& cause);

    // A plain error carrying a system error code (errno value) for tests like "does not exist".
    static Error fromErrno(std::string text, int code);

    // Attaches a typed detail (returns a copy; errors are immutable once shared).
    [[nodiscard]] Error withDetail(std::shared_ptr<const ErrorDetail> detail) const;

    [[nodiscard]] const std::string& text() const { return node_->text; }
    [[nodiscard]] const Error* cause() const { return node_->cause.get(); }
    [[nodiscard]] int code() const { return node_->code; }
    [[nodiscard]] const ErrorDetail* detail() const { return node_->detail.get(); }

    // True when this error or any cause carries the system code.
    [[nodiscard]] bool hasCode(int code) const;

    // The first detail of type T found on this error or along its chain of causes.
    template <class T>
    [[nodiscard]] const T* find() const {
        for (const Error* e = this; e != nullptr; e = e->cause()) {
            if (const auto* d = dynamic_cast<const T*>(e->detail())) return d;
        }
        return nullptr;
    }

private:
    struct Node {
        std::string text;
        std::shared_ptr<const Error> cause;
        int code = 0;
        std::shared_ptr<const ErrorDetail> detail;
    };
    std::shared_ptr<const Node> node_;
};

// Text of errno in the lower-case form the system's messages use ("no such file or directory").
std::string systemErrorText(int code);

// "op path: reason" as file-system errors read, with the code attached.
Error fsError(std::string_view op, std::string_view path, int code);

}  // namespace ruvo
