#include "ui/dialogs/message_dialog.h"

#include <memory>
#include <string>
#include <vector>

#include "core/base/glib_ptr.h"
#include "core/tasks/gui_thread.h"

namespace ruvo::ui {

namespace {

constexpr int kMargin = 24;
constexpr int kSpacing = 12;
constexpr int kButtonSpacing = 8;
constexpr int kMinWidth = 300;
constexpr int kIconSize = 32;
constexpr int kMaxChars = 50;

// Lives as long as the dialog window; reports once.
struct DialogState {
    DialogState(GtkWindow* w, std::optional<size_t> c, std::function<void(std::optional<size_t>)> d)
        : window(w), cancel(c), done(std::move(d)) {}
    DialogState(const DialogState&) = delete;
    DialogState& operator=(const DialogState&) = delete;

    GtkWindow* window = nullptr;
    std::optional<size_t> cancel;
    std::function<void(std::optional<size_t>)> done;

    void report(std::optional<size_t> chosen) {
        if (!done) return;
        auto fn = std::move(done);
        done = nullptr;
        fn(chosen);
    }

    // Reports and closes; a report during the window's own destruction only reports.
    void finish(std::optional<size_t> chosen) {
        report(chosen);
        if (window != nullptr) {
            GtkWindow* w = window;
            window = nullptr;
            gtk_window_destroy(w);
        }
    }

    ~DialogState() { report(std::nullopt); }
};

// The icon repeats what the title and message say; a screen reader that announced it would read
// a nameless image before the message.
GtkWidget* decorative(GtkWidget* widget) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    return widget;
}

GtkWidget* iconWidget(const page_objects::MessageDialogPlan& plan) {
    if (plan.iconBytes) {
        GBytesPtr bytes(g_bytes_new(plan.iconBytes->data(), plan.iconBytes->size()));
        GErrorHolder error;
        auto texture = adoptGRef(gdk_texture_new_from_bytes(bytes.get(), error.out()));
        // A custom icon that is no image shows nothing rather than the kind's icon: the page
        // asked for its own picture.
        if (!texture) return nullptr;
        GtkWidget* picture = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture.get()));
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), FALSE);
        gtk_widget_set_halign(picture, GTK_ALIGN_CENTER);
        return decorative(picture);
    }
    GtkWidget* image = gtk_image_new_from_icon_name(plan.iconName.c_str());
    gtk_image_set_pixel_size(GTK_IMAGE(image), kIconSize);
    return decorative(image);
}

GtkWidget* textLabel(const std::string& text, const char* cssClass) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), kMaxChars);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_widget_add_css_class(label, cssClass);
    return label;
}

struct ButtonData {
    DialogState* state;
    size_t index;
};

}  // namespace

void showMessageDialog(GtkWindow* parent, const page_objects::MessageDialogPlan& plan,
                       std::function<void(std::optional<size_t>)> done) {
    // An alert dialog to assistive technology, named by its title and described by its message,
    // so that a screen reader announces the question when the dialog takes the focus.
    GtkWindow* window =
        GTK_WINDOW(g_object_new(GTK_TYPE_WINDOW, "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT_DIALOG, nullptr));
    const std::string& name = plan.title.empty() ? plan.message : plan.title;
    gtk_accessible_update_property(GTK_ACCESSIBLE(window), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, plan.message.c_str(), -1);
    auto* state = new DialogState{window, plan.cancelButton, std::move(done)};
    // The state goes with the window, so a dialog destroyed by anything still answers its call.
    g_object_set_data_full(G_OBJECT(window), "ruvo-dialog-state", state,
                           [](gpointer p) { delete static_cast<DialogState*>(p); });

    gtk_window_set_modal(window, TRUE);
    gtk_window_set_decorated(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    // The window manager lists the dialog under its title; the title also appears in the content.
    gtk_window_set_title(window, plan.title.c_str());
    gtk_widget_set_size_request(GTK_WIDGET(window), kMinWidth, -1);
    gtk_widget_add_css_class(GTK_WIDGET(window), "message");
    if (parent != nullptr) gtk_window_set_transient_for(window, parent);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, kSpacing);
    gtk_widget_set_margin_top(box, kMargin);
    gtk_widget_set_margin_bottom(box, kMargin);
    gtk_widget_set_margin_start(box, kMargin);
    gtk_widget_set_margin_end(box, kMargin);
    gtk_window_set_child(window, box);

    if (GtkWidget* icon = iconWidget(plan)) gtk_box_append(GTK_BOX(box), icon);
    if (!plan.title.empty()) gtk_box_append(GTK_BOX(box), textLabel(plan.title, "title-2"));
    if (!plan.message.empty()) gtk_box_append(GTK_BOX(box), textLabel(plan.message, "dim-label"));

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kButtonSpacing);
    gtk_widget_set_halign(row, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(box), row);
    GtkWidget* defaultButton = nullptr;
    GtkWidget* focusButton = nullptr;
    for (size_t i = 0; i < plan.buttons.size(); ++i) {
        const page_objects::PlannedButton& b = plan.buttons[i];
        GtkWidget* button = gtk_button_new_with_label(b.label.c_str());
        if (b.isDefault) {
            gtk_widget_add_css_class(button, "suggested-action");
            gtk_widget_add_css_class(button, "default");
            defaultButton = button;
        }
        if (b.isDestructive) gtk_widget_add_css_class(button, "destructive-action");
        if (plan.focusButton == i) focusButton = button;
        g_signal_connect_data(
            button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer p) {
                auto* data = static_cast<ButtonData*>(p);
                inCallback([data] { data->state->finish(data->index); });
            }),
            new ButtonData{state, i}, [](gpointer p, GClosure*) { delete static_cast<ButtonData*>(p); },
            GConnectFlags{});
        gtk_box_append(GTK_BOX(row), button);
    }

    // Escape chooses the cancel button; without one it does nothing.
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(
        keys, "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer p) -> gboolean {
            auto* s = static_cast<DialogState*>(p);
            if (keyval != GDK_KEY_Escape) return FALSE;
            if (s->cancel) inCallback([s] { s->finish(s->cancel); });
            return TRUE;
        }),
        state);
    gtk_widget_add_controller(GTK_WIDGET(window), keys);

    // Closing the window answers the cancel button, or no button.
    g_signal_connect(window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer p) -> gboolean {
                         auto* s = static_cast<DialogState*>(p);
                         s->window = nullptr;  // GTK destroys it after this handler
                         inCallback([s] { s->report(s->cancel); });
                         return FALSE;
                     }),
                     state);

    if (defaultButton != nullptr) gtk_window_set_default_widget(window, defaultButton);
    // A window shown without a focus widget gives the focus to its first focusable child, which
    // may be a destructive button that Return would then press. With no safe button, the focus
    // rests on the content box, where Return does nothing.
    if (focusButton == nullptr) {
        gtk_widget_set_focusable(box, TRUE);
        focusButton = box;
    }
    gtk_window_set_focus(window, focusButton);
    gtk_window_present(window);
}

}  // namespace ruvo::ui
