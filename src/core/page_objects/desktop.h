// The desktop as the runtime objects reach it: the clipboard, the application's windows as a
// whole, the monitors and the native dialogs. The GTK layer implements these (each marshals to
// the GUI thread itself); unit tests implement them with a fake that records what was asked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/page_objects/dialog_plan.h"
#include "core/page_objects/screen_list.h"
#include "core/window/placement.h"

namespace ruvo {
class Window;
}

namespace ruvo::page_objects {

class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;
    // Both wait for the GUI thread.
    virtual void setText(const std::string& text) = 0;
    // The clipboard's text; empty when it holds none.
    virtual std::string text() = 0;
};

// Every window of the application at once, and quitting. Before the toolkit's application
// exists each does nothing.
class ApplicationControl {
public:
    virtual ~ApplicationControl() = default;
    virtual void hideAll() = 0;
    virtual void showAll() = 0;
    // The application's quit step: the shutdown sequence, then the main loop ends.
    virtual void quit() = 0;
};

class ScreenSource {
public:
    virtual ~ScreenSource() = default;
    // The list built from the monitors when the application started.
    [[nodiscard]] virtual const ScreenList& screenList() const = 0;
    // The toolkit's active window, else window 1, else none.
    virtual std::shared_ptr<Window> currentWindow() = 0;
    // The monitor that shows the window; nothing when none does (or the window is gone).
    virtual std::optional<MonitorInfo> monitorOf(uint32_t windowId) = 0;
};

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // Builds and shows the dialog on the GUI thread and returns once it is up. `done` runs once,
    // on the GUI thread, with the index of the button chosen, or nothing when the window was
    // closed without one. `attachTo` is the target window, unless the dialog is detached.
    virtual void showMessage(const MessageDialogPlan& plan, std::optional<uint32_t> attachTo,
                             std::function<void(std::optional<size_t>)> done) = 0;
    // Shows the chooser and returns once it is up. `done` runs once with the chosen paths,
    // empty when the chooser was cancelled.
    virtual void chooseFiles(const FileChooserRequest& request, std::optional<uint32_t> attachTo,
                             std::function<void(std::vector<std::string>)> done) = 0;
};

// All four, as one toolkit layer provides them.
class Desktop : public ClipboardAccess, public ApplicationControl, public ScreenSource, public DialogHost {};

}  // namespace ruvo::page_objects
