/*
 * Plans a message dialog from its kind and options, turns the button later chosen back into its
 * label, and splits a file filter's text into patterns. Nothing here keeps state or touches a
 * widget. A button is known by its index from planning to answer, so the plan's buttons must keep
 * their order in between.
 */
#include "core/page_objects/dialog_plan.h"

#include <glib.h>

#include "core/base/glib_ptr.h"

namespace ruvo::page_objects {

namespace {

const char* iconNameOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Info:
            return "dialog-information-symbolic";
        case MessageKind::Warning:
            return "dialog-warning-symbolic";
        case MessageKind::Error:
            return "dialog-error-symbolic";
        case MessageKind::Question:
            return "dialog-question-symbolic";
    }
    return "dialog-information-symbolic";
}

}  // namespace

MessageDialogPlan planMessageDialog(MessageKind kind, const MessageDialogOptions& options) {
    MessageDialogPlan plan;
    plan.kind = kind;
    plan.title = options.title;
    plan.message = options.message;
    plan.iconName = iconNameOf(kind);
    if (!options.icon.empty()) {
        gsize length = 0;
        // The decoded buffer is newly allocated, and GUnique frees it. Image data can contain zero
        // bytes, so the string is built from the reported length, not up to a terminator.
        GUnique<guchar> bytes(g_base64_decode(options.icon.c_str(), &length));
        plan.iconBytes = std::string(reinterpret_cast<const char*>(bytes.get()), bytes ? length : 0);
    }

    // A dialog without buttons would give the person nothing to press, so it gets one that is both
    // default and focus. No cancel button is set, so closing the window yields the empty answer,
    // not "OK".
    if (options.buttons.empty()) {
        plan.buttons.push_back({"OK", true, false});
        plan.defaultButton = 0;
        plan.focusButton = 0;
        plan.syntheticOk = true;
        return plan;
    }

    for (size_t i = 0; i < options.buttons.size(); ++i) {
        plan.buttons.push_back({options.buttons[i].label, false, false});
        if (options.buttons[i].isDefault) plan.defaultButton = i;
        if (options.buttons[i].isCancel) plan.cancelButton = i;
    }
    if (plan.defaultButton) {
        const size_t d = *plan.defaultButton;
        // A warning's or error's default action is the dangerous one unless it is also the way
        // out: show it as such, and let Return choose nothing by itself.
        const bool dangerous = kind == MessageKind::Warning || kind == MessageKind::Error;
        // Example: a Warning with Delete (default, index 0) and Keep (cancel, index 1) makes
        // Delete destructive, clears defaultButton and so puts the focus on index 1.
        if (dangerous && !options.buttons[d].isCancel) {
            plan.buttons[d].isDestructive = true;
            plan.defaultButton.reset();
        } else {
            plan.buttons[d].isDefault = true;
        }
    }
    plan.focusButton = plan.defaultButton ? plan.defaultButton : plan.cancelButton;
    // Runs only when there is neither a default nor a cancel button; setting focusButton ends the
    // loop, so the first match wins.
    for (size_t i = 0; !plan.focusButton && i < plan.buttons.size(); ++i) {
        if (!plan.buttons[i].isDestructive) plan.focusButton = i;
    }
    return plan;
}

std::string messageDialogAnswer(const MessageDialogPlan& plan, std::optional<size_t> chosen) {
    if (!chosen || *chosen >= plan.buttons.size()) return {};
    return plan.buttons[*chosen].label;
}

std::vector<std::string> filterPatterns(const std::string& pattern) {
    std::vector<std::string> out;
    size_t start = 0;
    // For "*.png; *.jpg" (12 characters) the pieces start at 0 and 6; the last one sets start to
    // 13, which ends the loop.
    while (start <= pattern.size()) {
        size_t end = pattern.find(';', start);
        if (end == std::string::npos) end = pattern.size();
        std::string part = pattern.substr(start, end - start);
        const size_t first = part.find_first_not_of(" \t");
        const size_t last = part.find_last_not_of(" \t");
        if (first != std::string::npos) out.push_back(part.substr(first, last - first + 1));
        start = end + 1;
    }
    return out;
}

}  // namespace ruvo::page_objects
