// The native dialogs the page can ask for, as plain records: the options the page sends, and the
// plan of a message dialog (icon, texts, buttons and their roles) that the desktop then only has
// to draw. Deciding the roles here keeps the rules testable without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ruvo::page_objects {

enum class MessageKind { Info, Warning, Error, Question };

struct DialogButton {
    std::string label;
    bool isCancel = false;
    bool isDefault = false;
};

struct MessageDialogOptions {
    std::string title;
    std::string message;
    std::vector<DialogButton> buttons;
    std::string icon;  // image bytes as Base64 text; empty: the kind's own icon
    bool detached = false;
};

struct FileFilter {
    std::string displayName;
    std::string pattern;  // one or more glob patterns separated by ";"
};

// What a file chooser is asked to do; the other options of the page have no effect here.
struct FileChooserRequest {
    bool save = false;
    std::string title;
    std::vector<FileFilter> filters;
    std::string folder;       // where it opens; "" for the chooser's own choice
    std::string acceptLabel;  // never empty: "_Open" or "_Save" unless the page named one
    bool multiple = false;    // open only
    bool folders = false;     // open only: choose folders instead of files
    bool detached = false;
};

struct PlannedButton {
    std::string label;
    bool isDefault = false;      // "suggested-action" and "default", the window's default widget
    bool isDestructive = false;  // "destructive-action"
};

struct MessageDialogPlan {
    MessageKind kind = MessageKind::Info;
    std::string title;                     // not shown when empty
    std::string message;                   // not shown when empty
    std::string iconName;                  // the kind's symbolic icon, used without a custom icon
    std::optional<std::string> iconBytes;  // the custom icon's bytes; nothing shown if they are no image
    std::vector<PlannedButton> buttons;    // in the order given; one "OK" when none were
    std::optional<size_t> defaultButton;
    std::optional<size_t> cancelButton;  // activated by Escape and by closing the window
    // The button that has the keyboard focus when the dialog opens, so the one Return presses
    // first; none when every button is destructive.
    std::optional<size_t> focusButton;
    bool syntheticOk = false;  // the buttons are the shell's own "OK", not the page's
};

// The default button is the last one marked default and the cancel button the last one marked
// cancel. For warnings and errors a default button that is not also the cancel button is shown
// as destructive instead, and the dialog then has no default button. The first focus goes to the
// default button, else to the cancel button, else to the first button that is not destructive:
// Return must never confirm a destructive choice the person did not pick.
MessageDialogPlan planMessageDialog(MessageKind kind, const MessageDialogOptions& options);

// The answer of a message dialog: the label of the button chosen. With no button (the window
// closed and nothing marked cancel) the answer is the empty text, so the call always completes;
// the shell's own "OK" answers "OK".
std::string messageDialogAnswer(const MessageDialogPlan& plan, std::optional<size_t> chosen);

// The glob patterns of a filter's pattern text, trimmed, empty ones dropped.
std::vector<std::string> filterPatterns(const std::string& pattern);

}  // namespace ruvo::page_objects
