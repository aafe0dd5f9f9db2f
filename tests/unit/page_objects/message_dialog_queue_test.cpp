#include "core/page_objects/message_dialog_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_desktop.h"

namespace ruvo::page_objects {
namespace {

std::shared_ptr<const MessageDialogPlan> plan(const std::string& message) {
    auto p = std::make_shared<MessageDialogPlan>();
    p->message = message;
    return p;
}

// A page asks for far more dialogs than anyone answers at once: a window shows a few, the rest
// wait in the order asked, each answer lets the next one up, and every call still gets its own
// dialog's answer. Windows do not share their places. Dialogs the host drops unanswered (torn
// down with it) free their places without the host being asked for more from its teardown.
TEST(MessageDialogQueue, AWindowShowsAFewAtOnceAndTheRestInOrder) {
    ruvo::testing::FakeDesktop desktop;
    desktop.holdMessages = true;
    MessageDialogQueue queue(desktop, 3);
    std::vector<std::string> answered;
    const auto ask = [&](uint32_t window, const std::string& name) {
        queue.show(plan(name), window, window, [&answered, name](std::optional<size_t> chosen) {
            answered.push_back(name + "=" + (chosen ? std::to_string(*chosen) : "none"));
        });
    };
    for (int i = 0; i < 6; ++i) ask(1, "a" + std::to_string(i));
    ask(2, "b0");
    const auto shownNames = [&] {
        std::vector<std::string> out;
        for (const auto& p : desktop.plans) out.push_back(p.message);
        return out;
    };
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"a0", "a1", "a2", "b0"}));
    EXPECT_EQ(queue.shown(1), 3u);
    EXPECT_EQ(queue.waiting(1), 3u);
    EXPECT_EQ(queue.waiting(2), 0u);

    desktop.answerHeld(1, 0);  // a1 answered: a3 comes up
    desktop.answerHeld(1, 1);  // a second report of the same dialog frees no second place
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"a0", "a1", "a2", "b0", "a3"}));
    desktop.answerHeld(0, std::nullopt);  // a0 closed without a button: a4
    EXPECT_EQ(answered, (std::vector<std::string>{"a1=0", "a0=none"}));

    desktop.dropHeld();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"a0", "a1", "a2", "b0", "a3", "a4"}));
    EXPECT_EQ(queue.shown(1), 0u);
    EXPECT_EQ(queue.shown(2), 0u);
    EXPECT_EQ(queue.waiting(1), 1u);
    // The next one asked for comes up behind the one that waited.
    ask(1, "a6");
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"a0", "a1", "a2", "b0", "a3", "a4", "a5", "a6"}));
    EXPECT_EQ(queue.waiting(1), 0u);
}

}  // namespace
}  // namespace ruvo::page_objects
