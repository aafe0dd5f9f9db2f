/*
 * Messages other than emits sit in a mutex-guarded set from add until done; without that done,
 * identical ones stay refused.
 */
#include "core/window/messages_on_their_way.h"

namespace ruvo {

namespace {

bool emits(std::string_view message) {
    return message.starts_with("quarn:event:emit:");
}

}  // namespace

bool MessagesOnTheirWay::add(const std::string& message) {
    if (emits(message)) return true;
    std::lock_guard<std::mutex> lock(mu_);
    // One insert both tests and records, so two threads cannot both get true.
    return onTheirWay_.insert(message).second;
}

void MessagesOnTheirWay::done(const std::string& message) {
    if (emits(message)) return;
    std::lock_guard<std::mutex> lock(mu_);
    onTheirWay_.erase(message);
}

size_t MessagesOnTheirWay::count() const {
    std::lock_guard<std::mutex> lock(mu_);
    return onTheirWay_.size();
}

}  // namespace ruvo
