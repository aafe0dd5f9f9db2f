// The control messages of a window that are on their way: posted to the application's queue and
// not yet handled.
//
// A page can post the same message in a loop ("quarn:drag" a hundred thousand times). Each one
// taken onto the queue cost the GUI thread the wake-ups of the dispatcher and of a task, and,
// once handled, the round trips of the operation it asks for, so the engine's backlog of
// messages grew behind them and a call made after the flood waited seconds where the bare engine
// answered at once. A message identical to one still on its way asks for nothing more (the same
// drag, resize, ready signal or regions, handled once more a moment later), so it is dropped here
// at the cost of one lookup. Event emits are the exception: each of them is an event of its own.
//
// Safe from any thread: the GUI thread adds, the tasks that handle the messages remove.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ruvo {

class MessagesOnTheirWay {
public:
    // True when `message` should be posted: none identical is on its way (then it is from now
    // on); always true for an event emit, which is not remembered.
    [[nodiscard]] bool add(const std::string& message);
    // The message was handled, or never reached the queue.
    void done(const std::string& message);

    [[nodiscard]] size_t count() const;

private:
    mutable std::mutex mu_;  // guards onTheirWay_
    std::unordered_set<std::string> onTheirWay_;
};

}  // namespace ruvo
