/*
 * Builds errors as handles to shared constant nodes, so copying an error copies only a pointer. A
 * code or detail is set on a fresh copy of the node, which then replaces the handle's own, leaving
 * other holders unchanged. Causes form the chain that hasCode walks.
 */
#include "core/base/error.h"

#include <cctype>
#include <cstring>

namespace ruvo {

Error::Error(std::string text) : node_(std::make_shared<Node>(Node{std::move(text), nullptr, 0, nullptr})) {}

Error::Error(std::string text, Error cause)
    : node_(
          std::make_shared<Node>(Node{std::move(text), std::make_shared<const Error>(std::move(cause)), 0, nullptr})) {}

Error Error::wrap(std::string_view prefix, const Error& cause) {
    // The new outer node has code 0; the cause's code is found through hasCode, not code().
    return {std::string(prefix) + cause.text(), cause};
}

Error Error::fromErrno(std::string text, int code) {
    Error e(std::move(text));
    auto n = std::make_shared<Node>(*e.node_);
    n->code = code;
    e.node_ = std::move(n);
    return e;
}

Error Error::withDetail(std::shared_ptr<const ErrorDetail> detail) const {
    Error e = *this;
    auto n = std::make_shared<Node>(*node_);
    n->detail = std::move(detail);
    e.node_ = std::move(n);
    return e;
}

bool Error::hasCode(int code) const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->code() == code) return true;
    }
    return false;
}

std::string systemErrorText(int code) {
    char buf[256];
    // GNU strerror_r returns a pointer that may or may not be buf.
    const char* s = strerror_r(code, buf, sizeof buf);
    std::string out(s);
    // The cast is needed because tolower is undefined for negative values other than EOF, which
    // non-ASCII bytes can give.
    if (!out.empty()) out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
    return out;
}

Error fsError(std::string_view op, std::string_view path, int code) {
    std::string text;
    text.append(op).append(" ").append(path).append(": ").append(systemErrorText(code));
    return Error::fromErrno(std::move(text), code);
}

}  // namespace ruvo
