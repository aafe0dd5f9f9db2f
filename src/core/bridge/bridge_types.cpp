/*
 * Builds the bridge's errors, pairing a readable text with a typed detail that callers can find
 * again, and runs a token's cancel callbacks, with one mutex deciding between storing and running
 * each.
 */
#include "core/bridge/bridge_types.h"

namespace ruvo::bridge {

Error bridgeError(std::string category, std::string message) {
    auto detail = std::make_shared<BridgeErrorDetail>();
    detail->category = category;
    detail->message = message;
    return Error(category + ": " + message).withDetail(std::move(detail));
}

Error bridgeError(std::string category, std::string message, const Error& cause) {
    auto detail = std::make_shared<BridgeErrorDetail>();
    detail->category = category;
    detail->message = message;
    return Error(category + ": " + message + ": " + cause.text(), cause).withDetail(std::move(detail));
}

json::OrderedJson CallFailure::toJson() const {
    json::OrderedJson j = json::OrderedJson::object();
    j["message"] = message;
    if (cause) j["cause"] = *cause;
    j["kind"] = kind;
    return j;
}

Error callFailure(std::string message, std::optional<json::OrderedJson> cause, std::string kind) {
    auto detail = std::make_shared<CallFailure>();
    // Copied, not moved: the same text becomes the Error's own below.
    detail->message = message;
    detail->cause = std::move(cause);
    detail->kind = std::move(kind);
    return Error(std::move(message)).withDetail(std::move(detail));
}

void CancelToken::cancel() {
    std::vector<std::function<void()>> run;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (cancelled_.exchange(true)) return;
        // Taken out under the lock but run after it, so a callback may call onCancel on this token
        // without deadlocking on mu_.
        run.swap(callbacks_);
    }
    for (auto& fn : run) fn();
}

void CancelToken::onCancel(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!cancelled_.load()) {
            callbacks_.push_back(std::move(fn));
            return;
        }
    }
    // Already cancelled: the stored list will not be run again, so fn runs here, on the caller's
    // thread and outside the lock.
    fn();
}

}  // namespace ruvo::bridge
