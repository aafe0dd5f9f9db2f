// Whether a screen reader runs on the desktop, and what the shell tells its user when the page
// cannot reach the screen reader.
//
// The web engine hands the page's content to assistive technology through the toolkit's
// accessibility socket, which GTK has only from 4.14 on. With an older GTK the window's own parts
// (its title, the shell's dialogs) are read, the page is not, and a person who depends on a
// screen reader would otherwise meet a window that is silent for no reason they can learn.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "core/log/build_info.h"
#include "core/page_objects/dialog_plan.h"

namespace ruvo::page_objects {

// Whether the page's content cannot reach assistive technology with this GTK (before 4.14).
bool pageHiddenFromScreenReaders(const log::LibraryVersion& runtimeGtk);

// The notice shown, once a run, when a screen reader runs and the page is hidden from it: a
// message dialog, which the screen reader reads.
MessageDialogPlan screenReaderNotice(const log::LibraryVersion& runtimeGtk);

// Follows the accessibility bus's "ScreenReaderEnabled" (org.a11y.Status on the session bus's
// "org.a11y.Bus", which follows the desktop's screen-reader setting). Reports the value once it
// is known and on every change, on the thread whose main context was the default when it started
// (the GUI thread). Starts nothing: without an accessibility bus it reports nothing.
class ScreenReaderWatch {
public:
    using Report = std::function<void(bool running)>;
    static std::unique_ptr<ScreenReaderWatch> start(Report report);
    ~ScreenReaderWatch();
    ScreenReaderWatch(const ScreenReaderWatch&) = delete;
    ScreenReaderWatch& operator=(const ScreenReaderWatch&) = delete;

private:
    struct State;
    explicit ScreenReaderWatch(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace ruvo::page_objects
