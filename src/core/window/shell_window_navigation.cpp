// What the window does for the person moving around as in a browser: history steps from the
// keys and mouse buttons, and new-window requests, which go to the desktop's browser.
#include "core/window/history_navigation.h"
#include "core/window/shell_window.h"

namespace ruvo {

namespace {

void step(NativeWindow& native, HistoryStep step) {
    if (step == HistoryStep::Back) {
        native.goBack();
    } else {
        native.goForward();
    }
}

}  // namespace

void ShellWindow::keyLeftByPage(const std::string& accelerator) {
    if (!usable()) return;
    if (auto s = historyStepForKey(accelerator)) step(*native_, *s);
}

void ShellWindow::historyButton(unsigned button) {
    if (!usable()) return;
    if (auto s = historyStepForButton(button)) step(*native_, *s);
}

void ShellWindow::newWindowRequested(const std::string& uri) {
    // Never a second shell window: the shell shows the server's page in one window, and a page
    // opening windows of its own would get them without the window's trust rules. An outside
    // link goes where a browser tab would have taken it, the person's browser.
    host_.openInBrowser(uri);
}

}  // namespace ruvo
