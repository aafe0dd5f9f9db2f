#include "core/application/power_monitor.h"

#include <gio/gio.h>

#include <mutex>

#include "core/base/glib_ptr.h"
#include "core/log/panic_guard.h"
#include "core/tasks/gui_thread.h"

namespace ruvo::application {

namespace {

constexpr const char* kLogin1 = "org.freedesktop.login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kSignal = "PrepareForSleep";

// A bus connection of our own rather than the process-wide shared one: the watch ends by
// closing it, which must not pull the system bus away from anything else in the process.
GRef<GDBusConnection> connectSystemBus(GCancellable* cancel, GErrorHolder& error) {
    GUnique<char> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancel, error.out()));
    if (!address) return nullptr;
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    return adoptGRef(g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, cancel, error.out()));
}

GVariantPtr callBus(GDBusConnection* bus, const char* method, GVariant* args, const char* replyType,
                    GCancellable* cancel, GErrorHolder& error) {
    return GVariantPtr(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", method, args, G_VARIANT_TYPE(replyType),
                                                   G_DBUS_CALL_FLAGS_NONE, -1, cancel, error.out()));
}

std::string errorText(const GErrorHolder& error) {
    return error.message();
}

}  // namespace

struct PowerMonitor::State {
    std::mutex mu;  // guards context and stopRequested
    GMainContext* context = nullptr;
    bool stopRequested = false;
    // Cuts short a bus call that hangs, so stopping never waits for a bus timeout.
    GRef<GCancellable> cancel = adoptGRef(g_cancellable_new());
};

PowerMonitor::PowerMonitor(log::Logger& log, Callback onPowerEvent)
    : log_(log), onPowerEvent_(std::move(onPowerEvent)), state_(std::make_shared<State>()) {}

PowerMonitor::~PowerMonitor() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void PowerMonitor::start() {
    if (thread_.joinable()) return;
    running_ = true;
    thread_ = std::thread([this] {
        log::panicOnEscape([this] { run(); });
        running_ = false;
    });
}

void PowerMonitor::stop() {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->stopRequested = true;
    g_cancellable_cancel(state_->cancel.get());
    // Wakes the loop so it sees the request; a context not yet made reads the flag first.
    if (state_->context != nullptr) g_main_context_wakeup(state_->context);
}

void PowerMonitor::run() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    {
        std::lock_guard<std::mutex> lock(state_->mu);
        state_->context = context;
    }

    // Everything below runs with `context` as the thread default, so the connection's signal
    // deliveries come to this thread's loop.
    [&] {
        GCancellable* cancel = state_->cancel.get();
        // A failure caused by stop() cutting a call short is not worth a warning.
        auto stopping = [cancel] { return g_cancellable_is_cancelled(cancel) != FALSE; };
        GErrorHolder error;
        GRef<GDBusConnection> bus = connectSystemBus(cancel, error);
        if (!bus) {
            if (stopping()) return;
            log_.warn("[WARNING] Failed to connect to system bus; sleep/wake events will not fire: " +
                      errorText(error));
            return;
        }
        // Whatever way the watch ends, the connection is closed with it.
        struct CloseOnExit {
            explicit CloseOnExit(GDBusConnection* b) : bus(b) {}
            CloseOnExit(const CloseOnExit&) = delete;
            CloseOnExit& operator=(const CloseOnExit&) = delete;
            GDBusConnection* bus;
            ~CloseOnExit() {
                if (!g_dbus_connection_is_closed(bus)) g_dbus_connection_close_sync(bus, nullptr, nullptr);
            }
        } closeOnExit{bus.get()};

        GVariantPtr owned = callBus(bus.get(), "NameHasOwner", g_variant_new("(s)", kLogin1), "(b)", cancel, error);
        if (!owned) {
            if (stopping()) return;
            log_.warn("[WARNING] Failed to probe org.freedesktop.login1; sleep/wake events will not fire: " +
                      errorText(error));
            return;
        }
        gboolean hasOwner = FALSE;
        g_variant_get(owned.get(), "(b)", &hasOwner);
        if (!hasOwner) {
            log_.warn(
                "[WARNING] systemd-logind/elogind not reachable on the system bus; sleep/wake events will not fire");
            return;
        }

        // The match rule is added by hand, not by the subscription below, because GDBus adds
        // its own rules without reporting a failure.
        const std::string rule = std::string("type='signal',sender='") + kLogin1 + "',interface='" + kManager +
                                 "',member='" + kSignal + "',path='" + kPath + "'";
        GVariantPtr added = callBus(bus.get(), "AddMatch", g_variant_new("(s)", rule.c_str()), "()", cancel, error);
        if (!added) {
            if (stopping()) return;
            log_.warn("[WARNING] Failed to subscribe to logind PrepareForSleep; sleep/wake events will not fire: " +
                      errorText(error));
            return;
        }

        struct Handler {
            const Callback* callback;
        } handler{&onPowerEvent_};
        const guint subscription = g_dbus_connection_signal_subscribe(
            bus.get(), kLogin1, kManager, kSignal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE,
            [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params, gpointer data) {
                // Only a first argument that is a boolean means anything; anything else is
                // not the signal we know and is ignored.
                if (params == nullptr || g_variant_n_children(params) < 1) return;
                GVariantPtr first(g_variant_get_child_value(params, 0));
                if (!g_variant_is_of_type(first.get(), G_VARIANT_TYPE_BOOLEAN)) return;
                const auto* h = static_cast<Handler*>(data);
                const bool sleeping = g_variant_get_boolean(first.get()) != FALSE;
                if (*h->callback) inCallback([&] { (*h->callback)(sleeping); });
            },
            &handler, nullptr);
        watching_ = true;

        // Runs until the connection closes (the "closed" signal is dispatched in this context,
        // which ends the iteration) or stop() is called.
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(state_->mu);
                if (state_->stopRequested) break;
            }
            if (g_dbus_connection_is_closed(bus.get())) break;
            g_main_context_iteration(context, TRUE);
        }

        watching_ = false;
        g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    }();

    {
        std::lock_guard<std::mutex> lock(state_->mu);
        state_->context = nullptr;
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

}  // namespace ruvo::application
