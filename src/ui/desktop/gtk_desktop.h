// The GTK side of the runtime objects' desktop: clipboard, every window at once, monitors and
// native dialogs. Each operation moves to the GUI thread itself; the caller is a request's
// worker task.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/page_objects/desktop.h"

namespace ruvo::ui {

// What the desktop needs of the application, kept to functions so it does not depend on how the
// application is built.
struct GtkDesktopHooks {
    std::function<GtkApplication*()> application;      // GUI thread; null outside the run
    std::function<GtkWindow*(uint32_t)> nativeWindow;  // GUI thread; null for an unknown id
    std::function<std::shared_ptr<Window>()> currentWindow;
    std::function<void()> quit;
};

class GtkDesktop final : public page_objects::Desktop {
public:
    explicit GtkDesktop(GtkDesktopHooks hooks) : hooks_(std::move(hooks)) {}

    // GUI thread: reads the display's monitors into the screen list.
    void refreshScreens();

    void setText(const std::string& text) override;
    std::string text() override;

    void hideAll() override;
    void showAll() override;
    void quit() override;

    [[nodiscard]] const page_objects::ScreenList& screenList() const override { return screens_; }
    std::shared_ptr<Window> currentWindow() override;
    std::optional<MonitorInfo> monitorOf(uint32_t windowId) override;

    void showMessage(const page_objects::MessageDialogPlan& plan, std::optional<uint32_t> attachTo,
                     std::function<void(std::optional<size_t>)> done) override;
    void chooseFiles(const page_objects::FileChooserRequest& request, std::optional<uint32_t> attachTo,
                     std::function<void(std::vector<std::string>)> done) override;

private:
    // GUI thread: text set while the compositor would refuse the claim, and its placing there
    // once a window of ours has the keyboard focus.
    void holdUntilFocused(const std::string& text);
    void claimHeldText();

    GtkDesktopHooks hooks_;
    page_objects::ScreenList screens_;
    std::optional<std::string> heldText_;  // GUI thread only
};

}  // namespace ruvo::ui
