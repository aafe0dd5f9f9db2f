/*
 * Finds out over D-Bus whether a screen reader runs, and words the notice for a GTK that keeps the
 * page from it. The watch works asynchronously: start() requests a proxy and returns, then the
 * finish callback stores the proxy, subscribes to its changes and reports the first value.
 * Callbacks reach the shared state only through weak pointers, so reports end with the watch even
 * if the request is still pending.
 */
#include "core/page_objects/screen_reader.h"

#include <string>
#include <utility>

#include "core/base/glib_ptr.h"
#include "core/tasks/gui_thread.h"

namespace ruvo::page_objects {

namespace {

constexpr int kSocketMajor = 4;
constexpr int kSocketMinor = 14;

std::string versionText(const log::LibraryVersion& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.micro);
}

}  // namespace

// The minor number counts only within major 4: 4.13 is hidden and 4.14 is not, while 3.24 is
// hidden and 5.0 is not.
bool pageHiddenFromScreenReaders(const log::LibraryVersion& runtimeGtk) {
    if (runtimeGtk.major != kSocketMajor) return runtimeGtk.major < kSocketMajor;
    return runtimeGtk.minor < kSocketMinor;
}

MessageDialogPlan screenReaderNotice(const log::LibraryVersion& runtimeGtk) {
    MessageDialogOptions options;
    options.title = "The page cannot be read aloud";
    options.message =
        "Your screen reader can read this window's title and the shell's own dialogs, but not the "
        "page inside the window: this system's GTK (" +
        versionText(runtimeGtk) +
        ") cannot pass web pages to screen readers. GTK 4.14 or later is needed, which comes "
        "with a newer distribution.";
    return planMessageDialog(MessageKind::Warning, options);
}

struct ScreenReaderWatch::State {
    GRef<GCancellable> cancel = adoptGRef(g_cancellable_new());
    GRef<GDBusProxy> proxy;
    Report report;

    void reportCached() {
        // The cached value is null while the bus name has no owner, and then nothing is reported.
        // The type check comes first because g_variant_get_boolean requires a boolean.
        GVariantPtr value(g_dbus_proxy_get_cached_property(proxy.get(), "ScreenReaderEnabled"));
        if (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
            report(g_variant_get_boolean(value.get()) != FALSE);
        }
    }
};

std::unique_ptr<ScreenReaderWatch> ScreenReaderWatch::start(Report report) {
    auto state = std::make_shared<State>();
    state->report = std::move(report);
    // A C callback carries one raw pointer, so the weak pointer travels on the heap. GIO runs the
    // finish callback after a cancel too, so its unique_ptr frees this on success and failure
    // alike.
    auto* weak = new std::weak_ptr<State>(state);  // NOLINT(cppcoreguidelines-owning-memory)
    // Not started on our account: a desktop with a screen reader runs the accessibility bus
    // already. The proxy follows the name, so a bus that starts later is still heard.
    g_dbus_proxy_new_for_bus(
        G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, "org.a11y.Bus", "/org/a11y/bus",
        "org.a11y.Status", state->cancel.get(),
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::weak_ptr<State>> owner(static_cast<std::weak_ptr<State>*>(data));
            GErrorHolder error;
            auto proxy = adoptGRef(g_dbus_proxy_new_for_bus_finish(result, error.out()));
            inCallback([&] {
                auto s = owner->lock();
                if (!s || !proxy) return;
                s->proxy = std::move(proxy);
                // The handler needs its own weak pointer, since the first one dies with this
                // callback. The signal covers the whole interface, so an unchanged value can be
                // reported again.
                g_signal_connect_data(
                    s->proxy.get(), "g-properties-changed", G_CALLBACK(+[](GDBusProxy*, GVariant*, GStrv, gpointer d) {
                        inCallback([d] {
                            if (auto st = static_cast<std::weak_ptr<State>*>(d)->lock()) st->reportCached();
                        });
                    }),
                    new std::weak_ptr<State>(s),
                    +[](gpointer d, GClosure*) { delete static_cast<std::weak_ptr<State>*>(d); },  // NOLINT
                    GConnectFlags{});
                // Values loaded while the proxy was being built raise no change signal, so the
                // first report is made here.
                s->reportCached();
            });
        },
        weak);
    return std::unique_ptr<ScreenReaderWatch>(new ScreenReaderWatch(std::move(state)));
}

ScreenReaderWatch::ScreenReaderWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}

// The proxy's handler holds the state only weakly, so the proxy goes with the state.
ScreenReaderWatch::~ScreenReaderWatch() {
    g_cancellable_cancel(state_->cancel.get());
}

}  // namespace ruvo::page_objects
