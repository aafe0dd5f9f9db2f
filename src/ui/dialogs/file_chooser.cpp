/*
 * Runs one native file chooser from request to answer without blocking the GUI thread. The request
 * is turned into an action, filters and a start folder, and the call returns once the chooser is
 * shown. From then on a heap-allocated state, handed to the response handler, keeps the chooser
 * and the callback alive; the handler collects the paths, closes the dialog, schedules the state's
 * deletion and answers last.
 */
#include "ui/dialogs/file_chooser.h"

#include "core/base/glib_ptr.h"
#include "core/tasks/gui_thread.h"

namespace ruvo::ui {

namespace {

struct ChooserState {
    GRef<GtkFileChooserNative> chooser;
    std::function<void(std::vector<std::string>)> done;
};

std::vector<std::string> chosenPaths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    auto files = adoptGRef(gtk_file_chooser_get_files(chooser));
    const guint n = files ? g_list_model_get_n_items(files.get()) : 0;
    for (guint i = 0; i < n; ++i) {
        auto file = adoptGRef(G_FILE(g_list_model_get_item(files.get(), i)));
        GUnique<char> path(g_file_get_path(file.get()));
        // A file without a local path, such as one on a remote location, is left out, so the
        // result can be shorter than the selection, or empty even after an accept.
        if (path) paths.emplace_back(path.get());
    }
    return paths;
}

void addFilters(GtkFileChooser* chooser, const std::vector<page_objects::FileFilter>& filters) {
    for (const page_objects::FileFilter& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.displayName.c_str());
        for (const std::string& pattern : page_objects::filterPatterns(f.pattern)) {
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes its own reference
        g_object_unref(filter);
    }
}

}  // namespace

void showFileChooser(GtkWindow* parent, const page_objects::FileChooserRequest& request,
                     std::function<void(std::vector<std::string>)> done) {
    // Save wins over folders: a request with both set opens a save chooser.
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    if (request.save) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
    } else if (request.folders) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    }
    // No window owns a native chooser, so this reference is what keeps it alive after the function
    // returns. The null label leaves the cancel button's text to GTK.
    auto* state = new ChooserState{adoptGRef(gtk_file_chooser_native_new(request.title.c_str(), parent, action,
                                                                         request.acceptLabel.c_str(), nullptr)),
                                   std::move(done)};
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(state->chooser.get());
    if (parent != nullptr) gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (!request.save) gtk_file_chooser_set_select_multiple(chooser, request.multiple ? TRUE : FALSE);
    addFilters(chooser, request.filters);
    if (!request.folder.empty()) {
        auto folder = adoptGRef(g_file_new_for_path(request.folder.c_str()));
        // A folder that does not exist (or is no folder) is not an error for the page: the
        // chooser then opens where it would by itself.
        GErrorHolder ignored;
        gtk_file_chooser_set_current_folder(chooser, folder.get(), ignored.out());
    }

    g_signal_connect(state->chooser.get(), "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer p) {
                         inCallback([&] {
                             auto* s = static_cast<ChooserState*>(p);
                             std::vector<std::string> paths;
                             // Every response but accept leaves the list empty, which the caller
                             // reads as cancelled.
                             if (response == GTK_RESPONSE_ACCEPT) paths = chosenPaths(GTK_FILE_CHOOSER(dialog));
                             // Disconnected before the dialog is destroyed, so no later response
                             // can reach a state whose callback has been moved out and whose
                             // deletion is pending.
                             g_signal_handlers_disconnect_by_data(dialog, p);
                             gtk_native_dialog_destroy(dialog);
                             // Moved to a local so that the call below does not depend on the
                             // state's lifetime.
                             auto fn = std::move(s->done);
                             // The chooser is released after its own signal has returned.
                             addIdleSource(gui_priority::kDispatch, [s] { delete s; });
                             fn(std::move(paths));
                         });
                     }),
                     state);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace ruvo::ui
