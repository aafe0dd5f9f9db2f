/*
 * Follows the desktop portal's colour scheme over the session bus and reports whether it prefers
 * dark. The start step subscribes to changes before it asks for the current value, so a switch
 * between the two is not missed. Both callbacks share one State, in which a change already seen
 * silences the older answer of the read, and both decode through prefersDarkFromValue.
 */
#include "core/page_objects/colour_scheme.h"

#include <cstring>
#include <utility>

#include "core/base/glib_ptr.h"
#include "core/tasks/gui_thread.h"

namespace ruvo::page_objects {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr guint32 kPreferDark = 1;

}  // namespace

std::optional<bool> prefersDarkFromValue(GVariant* value) {
    if (value == nullptr) return std::nullopt;
    // Read answers the value wrapped once more than SettingChanged carries it; older portals
    // answer it wrapped once only. Unwrap as far as there are variants.
    GVariantPtr v(g_variant_ref(value));
    // A change arrives here already unwrapped and takes no round; a read answer of the form
    // <<uint32 1>> takes two. The limit of three bounds the work, and a value wrapped deeper fails
    // the type check below.
    for (int depth = 0; depth < 3 && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_VARIANT); ++depth) {
        // The inner value comes with its own reference, taken before the assignment releases the
        // wrapper.
        v = GVariantPtr(g_variant_get_variant(v.get()));
    }
    if (!g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
    // No preference (0) and prefer light (2) both give false; only a value of another type gives
    // nothing.
    return g_variant_get_uint32(v.get()) == kPreferDark;
}

std::optional<bool> prefersDarkFromChange(GVariant* parameters) {
    // The type must be checked first, since g_variant_get requires a value that matches its format
    // string.
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return std::nullopt;
    const char* ns = nullptr;
    const char* key = nullptr;
    GVariant* raw = nullptr;
    // "&s" borrows the two strings from the parameters, so they must not be freed or kept; "v"
    // hands over a new reference, which the GVariantPtr releases.
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &raw);
    GVariantPtr value(raw);
    if (std::strcmp(ns, kNamespace) != 0 || std::strcmp(key, kKey) != 0) return std::nullopt;
    return prefersDarkFromValue(value.get());
}

// The watch holds the only lasting strong reference. A callback takes another just while it runs.
struct ColourSchemeWatch::State {
    GRef<GDBusConnection> bus;
    GRef<GCancellable> cancel = adoptGRef(g_cancellable_new());
    guint subscription = 0;
    Report report;
    // A change seen before the first read's answer is newer than that answer.
    bool changed = false;
};

std::unique_ptr<ColourSchemeWatch> ColourSchemeWatch::start(Report report) {
    // This blocks the caller until the bus is connected or has failed.
    auto bus = adoptGRef(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return nullptr;
    auto state = std::make_shared<State>();
    state->bus = std::move(bus);
    state->report = std::move(report);
    // The watch's State outlives neither the watch nor a callback in flight: each callback holds
    // a weak reference, and the destructor cancels the read and unsubscribes.
    auto* weakForSignal = new std::weak_ptr<State>(state);  // NOLINT(cppcoreguidelines-owning-memory)
    // The namespace is matched against the signal's first argument, so other namespaces are
    // filtered out before the callback; the key still has to be checked there.
    state->subscription = g_dbus_connection_signal_subscribe(
        state->bus.get(), kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kNamespace,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer data) {
            inCallback([&] {
                // The locked pointer keeps State and its report function alive through the call,
                // even if the report destroys the watch.
                auto s = static_cast<std::weak_ptr<State>*>(data)->lock();
                if (!s) return;
                if (auto dark = prefersDarkFromChange(parameters)) {
                    s->changed = true;
                    s->report(*dark);
                }
            });
        },
        weakForSignal, +[](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });  // NOLINT

    auto* weakForRead = new std::weak_ptr<State>(state);  // NOLINT(cppcoreguidelines-owning-memory)
    // With NO_AUTO_START a portal that is not running is not launched for this; the read then
    // fails and nothing is reported.
    g_dbus_connection_call(
        state->bus.get(), kPortalName, kPortalPath, kSettingsInterface, "Read", g_variant_new("(ss)", kNamespace, kKey),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, state->cancel.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // The read's callback runs once, also after a cancel, so it can own the weak pointer
            // and free it on every path.
            std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
            GErrorHolder error;
            GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            inCallback([&] {
                auto s = weak->lock();
                // No portal (or a cancelled read): the toolkit's own default stays.
                if (!s || !reply || s->changed) return;
                GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
                if (auto dark = prefersDarkFromValue(value.get())) s->report(*dark);
            });
        },
        weakForRead);
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<ColourSchemeWatch>(new ColourSchemeWatch(std::move(state)));
}

ColourSchemeWatch::ColourSchemeWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}

ColourSchemeWatch::~ColourSchemeWatch() {
    // The cancelled read still calls back later; it then finds State gone and only cleans up after
    // itself.
    g_cancellable_cancel(state_->cancel.get());
    if (state_->subscription != 0) g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->subscription);
}

}  // namespace ruvo::page_objects
