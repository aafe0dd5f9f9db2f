#include "ui/desktop/gtk_desktop.h"

#include <gdk/wayland/gdkwayland.h>

#include <future>
#include <utility>

#include "core/base/glib_ptr.h"
#include "core/tasks/gui_thread.h"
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

// A clipboard read that no one answers (a client that offered text and never writes it) must not
// hold the page's call for ever; a refused read fails at once and never gets this far.
constexpr guint kClipboardReadTimeoutMs = 3000;

// A Wayland compositor takes the clipboard only from a client that has the keyboard focus; from
// any other it refuses the claim, and GTK then reports the clipboard empty.
bool claimWouldBeRefused(GtkApplication* app) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display) || app == nullptr) return false;
    const std::vector<GtkWindow*> windows = applicationWindows(app);
    if (windows.empty()) return false;  // no focus to wait for: claim as before
    for (GtkWindow* w : windows) {
        if (gtk_window_is_active(w)) return false;
    }
    return true;
}

}  // namespace

void GtkDesktop::refreshScreens() {
    screens_.replace(page_objects::buildScreenList(displayMonitors()));
}

// ---- Clipboard ----

// Once the main loop has ended these do nothing, and the queries answer nothing: there is no
// toolkit left to ask.

void GtkDesktop::setText(const std::string& text) {
    (void)runOnGuiThread([this, &text] {
        GdkClipboard* clipboard = displayClipboard();
        if (clipboard == nullptr) return;
        if (claimWouldBeRefused(hooks_.application())) {
            holdUntilFocused(text);
            return;
        }
        heldText_.reset();
        gdk_clipboard_set_text(clipboard, text.c_str());
    });
}

// The text waits in the shell, where reads find it, and goes to the clipboard when the person
// comes back to one of our windows, as it would have at once on X11.
void GtkDesktop::holdUntilFocused(const std::string& text) {
    const bool waiting = heldText_.has_value();
    heldText_ = text;
    if (waiting) return;
    for (GtkWindow* w : applicationWindows(hooks_.application())) {
        g_signal_connect(w, "notify::is-active", G_CALLBACK((+[](GtkWindow* window, GParamSpec*, gpointer self) {
                             if (gtk_window_is_active(window)) static_cast<GtkDesktop*>(self)->claimHeldText();
                         })),
                         this);
    }
}

void GtkDesktop::claimHeldText() {
    if (GtkApplication* app = hooks_.application()) {
        for (GtkWindow* w : applicationWindows(app)) g_signal_handlers_disconnect_by_data(w, this);
    }
    if (!heldText_) return;
    const std::string text = std::move(*heldText_);
    heldText_.reset();
    if (GdkClipboard* clipboard = displayClipboard()) gdk_clipboard_set_text(clipboard, text.c_str());
}

namespace {

// One clipboard read in flight, answered once: by the read, or by the timer if the read has not
// finished by then. GTK does not always give up a read when it is cancelled (a pipe the owner
// never writes to), so the timer answers the worker itself and only asks the read to stop.
struct PendingRead {
    std::promise<std::string> answer;
    bool answered = false;  // GUI thread only
    GRef<GCancellable> cancel = adoptGRef(g_cancellable_new());
    guint timer = 0;

    void finish(std::string text) {
        if (answered) return;
        answered = true;
        answer.set_value(std::move(text));
    }
};

}  // namespace

std::string GtkDesktop::text() {
    // The read is asynchronous even for our own content; the GUI thread only starts it and the
    // worker waits here. With the main loop gone the read could never finish.
    if (onGuiThread()) return {};
    auto pending = std::make_shared<PendingRead>();
    std::future<std::string> answer = pending->answer.get_future();
    const GuiRun started = runOnGuiThread([this, pending] {
        GdkClipboard* clipboard = displayClipboard();
        if (clipboard == nullptr) {
            pending->finish({});
            return;
        }
        if (heldText_) {
            pending->finish(*heldText_);
            return;
        }
        pending->timer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, kClipboardReadTimeoutMs,
            [](gpointer p) -> gboolean {
                PendingRead& read = **static_cast<std::shared_ptr<PendingRead>*>(p);
                read.timer = 0;
                read.finish({});
                g_cancellable_cancel(read.cancel.get());
                return G_SOURCE_REMOVE;
            },
            new std::shared_ptr<PendingRead>(pending),
            [](gpointer p) { delete static_cast<std::shared_ptr<PendingRead>*>(p); });
        gdk_clipboard_read_text_async(
            clipboard, pending->cancel.get(),
            [](GObject* source, GAsyncResult* res, gpointer p) {
                std::unique_ptr<std::shared_ptr<PendingRead>> owned(static_cast<std::shared_ptr<PendingRead>*>(p));
                PendingRead& read = **owned;
                if (read.timer != 0) g_source_remove(std::exchange(read.timer, 0));
                GUnique<char> text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), res, nullptr));
                read.finish(text ? std::string(text.get()) : std::string());
            },
            new std::shared_ptr<PendingRead>(pending));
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

void GtkDesktop::showMessage(const page_objects::MessageDialogPlan& plan, std::optional<uint32_t>,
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

void GtkDesktop::chooseFiles(const page_objects::FileChooserRequest& request, std::optional<uint32_t> attachTo,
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
