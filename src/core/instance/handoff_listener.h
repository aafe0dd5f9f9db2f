// The listener task of the running shell: the only consumer of the hand-off queue. It opens and
// decodes each payload in arrival order and calls the second-launch handler on its own thread,
// one hand-off at a time, never on the GUI thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/instance/handoff_queue.h"
#include "core/instance/handoff_seal.h"

namespace ruvo::instance {

using SecondLaunchHandler = std::function<void(const std::vector<std::string>& args, const std::string& workingDir,
                                               const std::map<std::string, std::string>& data)>;

// Opens (when sealing is enabled) and decodes one payload and calls the handler with it.
// A payload that does not open or decode is dropped without a word: anyone on the session bus
// can call us, and a stray caller must not be able to fill the log. Returns whether the
// payload was delivered (or would have been, when no handler is set).
bool deliverPayload(std::string_view payload, const HandoffKey& key, const SecondLaunchHandler& handler);

class HandoffListener {
public:
    HandoffListener(HandoffQueue& queue, HandoffKey key, SecondLaunchHandler handler);
    HandoffListener(const HandoffListener&) = delete;
    HandoffListener& operator=(const HandoffListener&) = delete;
    // Closes the queue and waits for the thread; in the shell the listener lives until exit.
    ~HandoffListener();

    void start();

private:
    void run();

    HandoffQueue& queue_;
    const HandoffKey key_;
    const SecondLaunchHandler handler_;
    std::thread thread_;
};

}  // namespace ruvo::instance
