#include "ui/desktop/gtk_desktop.h"

#include <future>

#include "core/app/gui_thread.h"
#include "core/base/glib_ptr.h"
#include "core/tasks/worker_pool.h"
#include "core/window/window.h"
#include "ui/desktop/monitors.h"
#include "ui/dialogs/file_chooser.h"
#include "ui/dialogs/message_dialog.h"

namespace ruvo::ui {

namespace {

GdkClipboard* displayClipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display == nullptr ? nullptr : gdk_display_get_clipboard(display);
}

// Every toplevel of the application (a copy: hiding or presenting may reorder the list).
std::vector<GtkWindow*> applicationWindows(GtkApplication* app) {
    std::vector<GtkWindow*> out;
    for (GList* l = gtk_application_get_windows(app); l != nullptr; l = l->next) {
        out.push_back(GTK_WINDOW(l->data));
    }
    return out;
}

}  // namespace

void GtkDesktop::refreshScreens() {
    screens_.replace(bridge::buildScreenList(displayMonitors()));
}

// ---- Clipboard ----

// Once the main loop has ended these do nothing, and the queries answer nothing: there is no
// toolkit left to ask.

void GtkDesktop::setText(const std::string& text) {
    (void)runOnGuiThread([&text] {
        if (GdkClipboard* clipboard = displayClipboard()) gdk_clipboard_set_text(clipboard, text.c_str());
    });
}

std::string GtkDesktop::text() {
    // The read is asynchronous even for our own content; the GUI thread only starts it and the
    // worker waits here. With the main loop gone the read could never finish.
    if (onGuiThread()) return {};
    auto result = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answer = result->get_future();
    const GuiRun started = runOnGuiThread([result] {
        GdkClipboard* clipboard = displayClipboard();
        if (clipboard == nullptr) {
            result->set_value({});
            return;
        }
        auto* pending = new std::shared_ptr<std::promise<std::string>>(result);
        gdk_clipboard_read_text_async(
            clipboard, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer p) {
                std::unique_ptr<std::shared_ptr<std::promise<std::string>>> owned(
                    static_cast<std::shared_ptr<std::promise<std::string>>*>(p));
                GUnique<char> text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), res, nullptr));
                (*owned)->set_value(text ? std::string(text.get()) : std::string());
            },
            pending);
    });
    // The loop is gone: the read was never started, and could never finish.
    if (started == GuiRun::NotRun) return {};
    WorkerPool::WaitingScope waiting;
    return answer.get();
}

// ---- Application ----

void GtkDesktop::hideAll() {
    (void)runOnGuiThread([this] {
        GtkApplication* app = hooks_.application();
        if (app == nullptr) return;
        for (GtkWindow* w : applicationWindows(app)) gtk_widget_set_visible(GTK_WIDGET(w), FALSE);
    });
}

void GtkDesktop::showAll() {
    (void)runOnGuiThread([this] {
        GtkApplication* app = hooks_.application();
        if (app == nullptr) return;
        for (GtkWindow* w : applicationWindows(app)) gtk_window_present(w);
    });
}

void GtkDesktop::quit() {
    bool exists = false;
    (void)runOnGuiThread([&] { exists = hooks_.application() != nullptr; });
    if (exists) hooks_.quit();
}

// ---- Screens ----

std::shared_ptr<Window> GtkDesktop::currentWindow() {
    return hooks_.currentWindow();
}

std::optional<MonitorInfo> GtkDesktop::monitorOf(uint32_t windowId) {
    std::optional<MonitorInfo> found;
    (void)runOnGuiThread([&] { found = monitorOfWindow(hooks_.nativeWindow(windowId)); });
    return found;
}

// ---- Dialogs ----

void GtkDesktop::showMessage(const bridge::MessageDialogPlan& plan, std::optional<uint32_t>,
                             std::function<void(std::optional<size_t>)> done) {
    // A message dialog belongs to the window the person is looking at: it is transient for the
    // application's current window whether or not the page attached it to its own.
    auto current = hooks_.currentWindow();
    const std::optional<uint32_t> parentId = current ? std::optional<uint32_t>(current->id()) : std::nullopt;
    auto answer = std::make_shared<std::function<void(std::optional<size_t>)>>(std::move(done));
    if (runOnGuiThread([&] {
            GtkWindow* parent = parentId ? hooks_.nativeWindow(*parentId) : nullptr;
            showMessageDialog(parent, plan, std::move(*answer));
        }) == GuiRun::NotRun) {
        // No dialog can be shown any more: it counts as closed without a button.
        (*answer)(std::nullopt);
    }
}

void GtkDesktop::chooseFiles(const bridge::FileChooserRequest& request, std::optional<uint32_t> attachTo,
                             std::function<void(std::vector<std::string>)> done) {
    auto answer = std::make_shared<std::function<void(std::vector<std::string>)>>(std::move(done));
    if (runOnGuiThread([&] {
            GtkWindow* parent = attachTo ? hooks_.nativeWindow(*attachTo) : nullptr;
            showFileChooser(parent, request, std::move(*answer));
        }) == GuiRun::NotRun) {
        // No chooser can be shown any more: it counts as cancelled.
        (*answer)({});
    }
}

}  // namespace ruvo::ui
