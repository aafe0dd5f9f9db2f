/*
 * Checks how a message dialog's kind and options become a plan, which marks each button's role and
 * carries the icon. The button tests flatten a plan into one line of text, so a table row can
 * state label, default, destructive, cancel and focus together. Answers go the other way: a chosen
 * index, or none, is turned back into the label the page receives. The last test covers how a file
 * filter string is split into patterns.
 */
#include "core/page_objects/dialog_plan.h"

#include <gtest/gtest.h>

namespace ruvo::page_objects {
namespace {

// The plan's buttons in one line: label, then * for default, ! for destructive, ^ for cancel and
// # for the button with the first focus.
std::string buttonsOf(const MessageDialogPlan& p) {
    std::string out;
    for (size_t i = 0; i < p.buttons.size(); ++i) {
        if (!out.empty()) out += " ";
        out += p.buttons[i].label;
        if (p.buttons[i].isDefault) out += "*";
        if (p.buttons[i].isDestructive) out += "!";
        // A plan that lacks a cancel, default or focus button matches no index, so that mark is
        // simply absent from the line.
        if (p.cancelButton == i) out += "^";
        if (p.focusButton == i) out += "#";
    }
    return out;
}

TEST(DialogPlan, ButtonRolesPerKind) {
    // The two flags after the label are cancel, then default.
    const DialogButton yes{"Yes", false, false}, noDefault{"No", false, true}, cancel{"Cancel", true, false},
        both{"Close", true, true}, laterDefault{"Later", false, true};
    struct Case {
        MessageKind kind;
        std::vector<DialogButton> buttons;
        std::string want;
    };
    // Under Warning and Error, a requested default that is not also the cancel button turns
    // destructive: Yes plus default No gives "Yes# No!", while Question gives "Yes No*#" for the
    // same pair. A button that is both keeps its default mark, hence "Close*^#".
    const Case cases[] = {
        {MessageKind::Info, {}, "OK*#"},
        {MessageKind::Error, {}, "OK*#"},
        {MessageKind::Question, {yes, noDefault}, "Yes No*#"},
        {MessageKind::Question, {yes, noDefault, laterDefault}, "Yes No Later*#"},  // the last default wins
        {MessageKind::Info, {yes, cancel, both}, "Yes Cancel Close*^#"},            // the last cancel wins
        {MessageKind::Warning, {yes, noDefault}, "Yes# No!"},                       // Return never presses "No"
        {MessageKind::Error, {noDefault, cancel}, "No! Cancel^#"},
        {MessageKind::Warning, {both}, "Close*^#"},
        {MessageKind::Warning, {noDefault}, "No!"},  // no safe button: no focus at all
        {MessageKind::Question, {cancel}, "Cancel^#"},
    };
    for (const Case& c : cases) {
        MessageDialogOptions options;
        options.buttons = c.buttons;
        MessageDialogPlan plan = planMessageDialog(c.kind, options);
        EXPECT_EQ(buttonsOf(plan), c.want);
        // The default button is the one marked as such, and a destructive one is never default.
        for (size_t i = 0; i < plan.buttons.size(); ++i) {
            EXPECT_EQ(plan.buttons[i].isDefault, plan.defaultButton == i) << c.want;
            // Focus is checked apart from default because a plan can have focus and no default, as
            // in "Yes# No!".
            if (plan.focusButton == i) {
                EXPECT_FALSE(plan.buttons[i].isDestructive) << c.want;
            }
        }
        // The flag tells an OK the plan added itself from one the caller listed.
        EXPECT_EQ(plan.syntheticOk, c.buttons.empty());
    }
}

TEST(DialogPlan, IconsAndAnswers) {
    const std::pair<MessageKind, const char*> icons[] = {
        {MessageKind::Info, "dialog-information-symbolic"},
        {MessageKind::Question, "dialog-question-symbolic"},
        {MessageKind::Warning, "dialog-warning-symbolic"},
        {MessageKind::Error, "dialog-error-symbolic"},
    };
    for (const auto& [kind, name] : icons) EXPECT_EQ(planMessageDialog(kind, {}).iconName, name);

    MessageDialogOptions options;
    options.icon = "iVBORw0KGgo=";  // the PNG signature
    // Twelve base64 characters with one pad decode to 9 - 1 = 8 bytes, so the plan holds decoded
    // bytes and not the text.
    EXPECT_EQ(planMessageDialog(MessageKind::Info, options).iconBytes, std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(planMessageDialog(MessageKind::Info, {}).iconBytes);

    options.buttons = {{"Keep", false, false}, {"Drop", true, false}};
    const MessageDialogPlan plan = planMessageDialog(MessageKind::Question, options);
    EXPECT_EQ(messageDialogAnswer(plan, 0), "Keep");
    EXPECT_EQ(messageDialogAnswer(plan, 1), "Drop");
    // Closing without a choice gives empty text even though "Drop" is the cancel button; it is not
    // answered on the user's behalf.
    EXPECT_EQ(messageDialogAnswer(plan, std::nullopt), "");
    // With two buttons, index 2 is one past the end and counts as no answer.
    EXPECT_EQ(messageDialogAnswer(plan, 2), "");
    EXPECT_EQ(messageDialogAnswer(planMessageDialog(MessageKind::Info, {}), 0), "OK");
}

TEST(DialogPlan, FilterPatterns) {
    EXPECT_EQ(filterPatterns("*.png"), std::vector<std::string>{"*.png"});
    // Three semicolons make four pieces; each is trimmed, the empty one is dropped, and letter
    // case is kept.
    EXPECT_EQ(filterPatterns("*.jpg; *.jpeg ;;*.PNG"), (std::vector<std::string>{"*.jpg", "*.jpeg", "*.PNG"}));
    EXPECT_TRUE(filterPatterns("").empty());
    EXPECT_TRUE(filterPatterns(" ; ").empty());
}

}  // namespace
}  // namespace ruvo::page_objects
