#include "core/instance/session_bus.h"

#include <future>
#include <thread>

#include "core/log/quote.h"
#include "core/tasks/gui_thread.h"

namespace ruvo::instance {

namespace {

// The bus daemon's RequestName flag and reply codes.
constexpr guint32 kNameFlagDoNotQueue = 4;
constexpr guint32 kNameReplyExists = 3;

void onSendMessage(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* /*path*/,
                   const gchar* /*interface*/, const gchar* /*method*/, GVariant* parameters,
                   GDBusMethodInvocation* invocation, gpointer userData) {
    // GDBus has already checked the method name and the (s) signature against the
    // introspection data, so the only method that can reach us is SendMessage.
    auto* queue = static_cast<HandoffQueue*>(userData);
    const gchar* payload = nullptr;
    g_variant_get(parameters, "(&s)", &payload);
    // Blocks this dispatch thread while the queue is full; later calls wait in its main
    // context and are answered in arrival order.
    inCallback([&] { queue->push(payload); });
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kHandoffVTable = {onSendMessage, nullptr, nullptr, {}};

struct MainContextUnref {
    void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};

// The body of the dispatch thread: registers the object with this thread's own main context as
// the thread-default one (GDBus then delivers method calls to that context), reports the
// outcome, and runs the context for the rest of the process.
void runDispatchThread(GRef<GDBusConnection> connection, BusNames names, HandoffQueue* queue,
                       std::promise<Status> registered) {
    std::unique_ptr<GMainContext, MainContextUnref> context(g_main_context_new());
    g_main_context_push_thread_default(context.get());

    const std::string xml = "<node><interface name='" + names.interfaceName + "'><method name='" + kSendMessageMethod +
                            "'><arg type='s' direction='in'/></method></interface></node>";
    GErrorHolder err;
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(g_dbus_node_info_new_for_xml(xml.c_str(), err.out()));
    if (!node) {
        g_main_context_pop_thread_default(context.get());
        registered.set_value(err.toError("export: "));
        return;
    }
    const guint id = g_dbus_connection_register_object(connection.get(), names.objectPath.c_str(), node->interfaces[0],
                                                       &kHandoffVTable, queue, nullptr, err.out());
    if (id == 0) {
        g_main_context_pop_thread_default(context.get());
        registered.set_value(err.toError("export: "));
        return;
    }
    registered.set_value(Status{});

    GMainLoopPtr loop(g_main_loop_new(context.get(), FALSE));
    g_main_loop_run(loop.get());
    g_main_context_pop_thread_default(context.get());
}

}  // namespace

Result<GRef<GDBusConnection>> connectSessionBus() {
    GErrorHolder err;
    GUnique<gchar> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, err.out()));
    if (!address) return err.toError("session bus: ");
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    auto connection =
        adoptGRef(g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, err.out()));
    if (!connection) return err.toError("session bus: ");
    // The shell must outlive its bus: a closing connection must never end the process. That is
    // already the default for connections made this way; it is stated because the shared
    // connection behaves the other way.
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    return connection;
}

Status exportHandoffObject(GDBusConnection* connection, const BusNames& names, HandoffQueue& queue) {
    // GDBus treats invalid names as programming errors (a critical warning and no GError), so
    // check them here and report them like any other refusal.
    if (!g_variant_is_object_path(names.objectPath.c_str())) {
        return Error("export: invalid object path " + log::quote(names.objectPath));
    }
    if (!g_dbus_is_interface_name(names.interfaceName.c_str())) {
        return Error("export: invalid interface name " + log::quote(names.interfaceName));
    }
    std::promise<Status> registered;
    auto outcome = registered.get_future();
    // The thread lives as long as the process, like the connection it serves.
    std::thread(runDispatchThread, GRef<GDBusConnection>::retain(connection), names, &queue, std::move(registered))
        .detach();
    return outcome.get();
}

Result<NameOwnership> requestName(GDBusConnection* connection, const std::string& busName) {
    GErrorHolder err;
    GVariantPtr reply(
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", busName.c_str(), kNameFlagDoNotQueue),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, err.out()));
    if (!reply) return err.toError("request name " + log::quote(busName) + ": ");
    guint32 code = 0;
    g_variant_get(reply.get(), "(u)", &code);
    return code == kNameReplyExists ? NameOwnership::AlreadyRunning : NameOwnership::Primary;
}

Status sendPayload(GDBusConnection* connection, const BusNames& names, const std::string& payload) {
    GErrorHolder err;
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection, names.busName.c_str(), names.objectPath.c_str(), names.busName.c_str(), kSendMessageMethod,
        g_variant_new("(s)", payload.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, err.out()));
    if (!reply) return err.toError();
    return {};
}

}  // namespace ruvo::instance
