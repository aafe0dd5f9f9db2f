// The records every part of the bridge shares: the decoded request, the bridge's error type with
// its category, the call failure record the page receives as JSON, a handler's result value and
// the call context with its cancellation.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/result.h"
#include "core/json/classic_json.h"

namespace ruvo {
class Window;
}

namespace ruvo::bridge {

struct BridgeRequest {
    int64_t object = 0;
    int64_t method = 0;
    std::string args;  // raw JSON text, possibly empty
    // The decoder has already checked args as JSON (the whole body, or the query's value), so
    // readers of the plain forms need not check them again.
    bool argsChecked = false;
    std::string windowName;
    uint32_t windowId = 0;  // 0: none given
    std::string clientId;
};

// The categories of the bridge's errors.
namespace category {
inline constexpr const char* kRuntime = "Invalid runtime call";
inline constexpr const char* kBinding = "Invalid binding call";
inline constexpr const char* kBindingFailed = "Binding call failed";
inline constexpr const char* kWindow = "Invalid window call";
inline constexpr const char* kBrowser = "Invalid browser call";
inline constexpr const char* kScreens = "Invalid screens call";
inline constexpr const char* kDialog = "Invalid dialog call";
inline constexpr const char* kContextMenu = "Invalid context menu call";
inline constexpr const char* kEvents = "Invalid events call";
inline constexpr const char* kClipboard = "Invalid clipboard call";
inline constexpr const char* kApplication = "Invalid application call";
inline constexpr const char* kSystem = "Invalid system call";
inline constexpr const char* kIOS = "Invalid iOS call";
inline constexpr const char* kAndroid = "Invalid Android call";
}  // namespace category

struct BridgeErrorDetail : ErrorDetail {
    std::string category;
    std::string message;
};

// "category: message" or "category: message: cause", with the cause attached.
Error bridgeError(std::string category, std::string message);
Error bridgeError(std::string category, std::string message, const Error& cause);

// The JSON error record the page receives for failed calls. Its text is the message.
struct CallFailure : ErrorDetail {
    std::string message;
    std::optional<json::OrderedJson> cause;  // absent: the key is left out
    std::string kind;                        // "ReferenceError", "TypeError" or "RuntimeError"

    // {"message":..,"cause":..,"kind":..} in this order.
    [[nodiscard]] json::OrderedJson toJson() const;
};
Error callFailure(std::string message, std::optional<json::OrderedJson> cause, std::string kind);

// What a handler answers: nothing ("{}"), a text (text/plain) or any other JSON value.
struct Nothing {};
using CallValue = std::variant<Nothing, std::string, json::OrderedJson>;

// A cancellable context. Cancelling runs the registered callbacks once.
class CancelToken {
public:
    void cancel();
    [[nodiscard]] bool cancelled() const { return cancelled_.load(); }
    // Runs fn at once when already cancelled.
    void onCancel(std::function<void()> fn);

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mu_;
    std::vector<std::function<void()>> callbacks_;
};

// Answers a call whose handler has already returned. Callable from any thread; only the first
// call counts.
using CallCompletion = std::function<void(Result<CallValue>)>;

struct CallContext {
    std::shared_ptr<CancelToken> cancel = std::make_shared<CancelToken>();
    std::shared_ptr<Window> window;  // the calling window, when one resolved

    // For a handler whose answer comes later (a dialog waiting for the person): takes the call
    // over, so that no thread waits for the answer, and returns what answers it. What the
    // handler returns after that is not used. Empty when the caller cannot take an answer later;
    // the handler then waits for its answer before it returns, as it would without this.
    CallCompletion deferAnswer() {
        if (!deferrer || deferred) return {};
        CallCompletion completion = deferrer();
        deferred = static_cast<bool>(completion);
        return completion;
    }
    // Set by whoever serves the call when it can take a later answer.
    std::function<CallCompletion()> deferrer;
    bool deferred = false;
};

}  // namespace ruvo::bridge
