#include "core/instance/handoff_listener.h"

#include "core/instance/handoff_message.h"
#include "core/tasks/tasks.h"

namespace ruvo::instance {

bool deliverPayload(std::string_view payload, const HandoffKey& key, const SecondLaunchHandler& handler) {
    std::string json;
    if (sealingEnabled(key)) {
        auto opened = open(key, payload);
        if (!opened.ok()) return false;
        json = std::move(*opened);
    } else {
        json = std::string(payload);
    }
    auto message = decode(json);
    if (!message.ok()) return false;
    if (handler) handler(message->args, message->workingDir, message->additionalData);
    return true;
}

HandoffListener::HandoffListener(HandoffQueue& queue, HandoffKey key, SecondLaunchHandler handler)
    : queue_(queue), key_(key), handler_(std::move(handler)) {}

HandoffListener::~HandoffListener() {
    queue_.close();
    if (thread_.joinable()) thread_.join();
}

void HandoffListener::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

void HandoffListener::run() {
    // This is a task boundary: a failure escaping the handler is a panic of the whole process,
    // not something to swallow and carry on from.
    runTaskBody([this] {
        while (auto payload = queue_.pop()) deliverPayload(*payload, key_, handler_);
    });
}

}  // namespace ruvo::instance
