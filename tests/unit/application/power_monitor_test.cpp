/*
 * Runs the sleep/wake monitor against a small D-Bus server in the same process and checks the log
 * lines it writes and the events it reports. DBUS_SYSTEM_BUS_ADDRESS leads the monitor to that
 * server, so the variable is set before start(). The server answers calls on its own thread and
 * main context, while the test thread sends signals or closes the connection. Results arrive
 * asynchronously, so the tests wait with eventually() before comparing snapshots that are copied
 * out of the recorders.
 */
#include "core/application/power_monitor.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "core/base/glib_ptr.h"
#include "support/captured_lines.h"
#include "support/eventually.h"
#include "support/scratch_dir.h"

using ruvo::testing::CapturedLines;

using ruvo::testing::eventually;

using ruvo::testing::ScratchDir;

namespace ruvo::application {
namespace {

using namespace std::chrono_literals;

// The logger writes into captured, so captured is declared first: it is built before the logger
// and destroyed after it.
struct Lines {
    CapturedLines captured;
    log::Logger log{log::Format::Layer, captured.sink()};
    std::vector<std::string> snapshot() {
        std::vector<std::string> lines = captured.snapshot();
        // Cuts through the first space: "12:00:00 WRN text" becomes "WRN text". Without a space,
        // find() gives npos, npos + 1 wraps to 0 and the line stays whole. A newline at the end is
        // kept, which is why the warnings expected further down end in one.
        for (auto& line : lines) line = line.substr(line.find(' ') + 1);  // without the time
        return lines;
    }
};

// The callback holds a pointer to this object, so it must outlive the monitor that was given the
// callback. The mutex lets events be recorded on one thread while the test reads them on another.
struct Events {
    std::mutex mu;
    std::vector<bool> seen;
    PowerMonitor::Callback callback() {
        return [this](bool sleeping) {
            std::lock_guard<std::mutex> lock(mu);
            seen.push_back(sleeping);
        };
    }
    std::vector<bool> snapshot() {
        std::lock_guard<std::mutex> lock(mu);
        return seen;
    }
};

// Points DBUS_SYSTEM_BUS_ADDRESS somewhere for one test.
class SystemBusAddress {
public:
    explicit SystemBusAddress(const std::string& address) {
        // Copied into a string before setenv, which may invalidate the pointer from getenv. A
        // variable that was unset leaves old_ empty, and the destructor then removes it instead of
        // setting it to "". The environment belongs to the whole process, so two of these must be
        // nested, not interleaved.
        if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) old_ = old;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SystemBusAddress() {
        if (old_) {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", old_->c_str(), 1);
        } else {
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        }
    }

private:
    std::optional<std::string> old_;
};

TEST(PowerMonitor, NoSystemBusGivesTheFirstWarningAndEnds) {
    SystemBusAddress address("unix:path=/nonexistent-dir-for-ruvo-tests/system_bus_socket");
    Lines out;
    Events events;
    PowerMonitor monitor(out.log, events.callback());
    monitor.start();
    ASSERT_TRUE(eventually([&] { return !monitor.running(); }));
    const auto lines = out.snapshot();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this is a prefix check. The
    // system's reason follows the prefix and is checked separately.
    EXPECT_EQ(lines[0].rfind("WRN [WARNING] Failed to connect to system bus; sleep/wake events will not fire: ", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find("No such file or directory"), std::string::npos) << lines[0];
}

// An in-process stand-in for the system bus: a peer-to-peer D-Bus server on a private socket
// that answers the bus methods the monitor and GDBus use, and can send PrepareForSleep as if
// from the login manager. No bus daemon is involved.
class FakeSystemBus {
public:
    // The defaults describe a healthy bus. The table of cases fills these fields by position, so
    // their order matters.
    struct Behaviour {
        bool login1HasOwner = true;
        bool probeFails = false;
        bool addMatchFails = false;
    };

    explicit FakeSystemBus(Behaviour behaviour) : behaviour_(behaviour) {
        address_ = "unix:path=" + dir_.path("bus");
        std::promise<void> ready;
        auto readyFuture = ready.get_future();
        thread_ = std::thread([this, &ready] { serve(ready); });
        // Waits until the server is started. After that a client can connect to address(), and
        // context_ and loop_ are set for the destructor to use.
        readyFuture.wait();
    }
    ~FakeSystemBus() {
        // The quit is queued on the server's context instead of being called from here. If serve()
        // has signalled ready but not yet entered g_main_loop_run, a direct quit would be lost and
        // the join would hang.
        g_main_context_invoke(
            context_,
            +[](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
    }

    const std::string& address() const { return address_; }

    // Waits until the client has asked everything it asks before it can receive signals.
    bool waitUntilSubscribed() {
        // The counter rises only for an accepted rule that names PrepareForSleep. The second wait
        // is optional: its result is or-ed with true, so it costs at most its time limit.
        return eventually([this] { return addMatchCalls_.load() > 0; }) &&
               // GDBus may look up the login manager's unique name to check senders; give that
               // lookup, when it happens, its answer before the first signal.
               (eventually([this] { return getNameOwnerCalls_.load() > 0; }, 500ms) || true);
    }

    // Sends org.freedesktop.login1.Manager.PrepareForSleep with `args` from the login manager.
    void sendPrepareForSleep(GVariant* args, const char* member = "PrepareForSleep") {
        GRef<GDBusMessage> msg =
            adoptGRef(g_dbus_message_new_signal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", member));
        g_dbus_message_set_sender(msg.get(), kLogin1Unique);
        // Takes over the floating reference of a fresh g_variant_new, so callers don't release
        // args.
        g_dbus_message_set_body(msg.get(), args);
        std::lock_guard<std::mutex> lock(mu_);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(client_);
        g_dbus_connection_send_message(client_.get(), msg.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    }

    // client_ keeps its reference. serve() closes the connection again at the end and ignores the
    // error for one already closed.
    void closeClient() {
        std::lock_guard<std::mutex> lock(mu_);
        if (client_) g_dbus_connection_close_sync(client_.get(), nullptr, nullptr);
    }

private:
    // Used both as the reply to GetNameOwner and as the sender of the signals. The two must agree,
    // since GDBus compares a signal's sender with the owner it looked up. There is no bus daemon
    // here to fill in the sender.
    static constexpr const char* kLogin1Unique = ":1.7";

    // GDBus checks incoming calls against this description before answer() sees them, so a method
    // handled there must be declared here too, with matching argument types.
    static constexpr const char* kIntrospection =
        "<node><interface name='org.freedesktop.DBus'>"
        "<method name='Hello'><arg type='s' direction='out'/></method>"
        "<method name='NameHasOwner'><arg type='s' direction='in'/><arg type='b' direction='out'/></method>"
        "<method name='GetNameOwner'><arg type='s' direction='in'/><arg type='s' direction='out'/></method>"
        "<method name='AddMatch'><arg type='s' direction='in'/></method>"
        "<method name='RemoveMatch'><arg type='s' direction='in'/></method>"
        "</interface></node>";

    void serve(std::promise<void>& ready) {
        context_ = g_main_context_new();
        // Must come before the server is created: GDBusServer emits new-connection in the context
        // that was the thread's default at that time.
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        GUnique<char> guid(g_dbus_generate_guid());
        GErrorHolder error;
        GRef<GDBusServer> server = adoptGRef(g_dbus_server_new_sync(address_.c_str(), G_DBUS_SERVER_FLAGS_NONE,
                                                                    guid.get(), nullptr, nullptr, error.out()));
        EXPECT_TRUE(server) << error.message();
        nodeInfo_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        g_signal_connect(server.get(), "new-connection",
                         G_CALLBACK(+[](GDBusServer*, GDBusConnection* conn, FakeSystemBus* self) -> gboolean {
                             self->accept(conn);
                             return TRUE;
                         }),
                         this);
        g_dbus_server_start(server.get());
        ready.set_value();
        g_main_loop_run(loop_);
        g_dbus_server_stop(server.get());
        {
            // The connection is closed and released here, while the context it reports to still
            // exists, not later by the member's destructor.
            std::lock_guard<std::mutex> lock(mu_);
            if (client_) {
                g_dbus_connection_close_sync(client_.get(), nullptr, nullptr);
                client_.reset();
            }
        }
        server.reset();
        g_dbus_node_info_unref(nodeInfo_);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    void accept(GDBusConnection* conn) {
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                GDBusMethodInvocation* call,
                gpointer data) { static_cast<FakeSystemBus*>(data)->answer(method, params, call); },
            nullptr,
            nullptr,
            {}};
        // Registered inside the new-connection handler, because GDBus processes no incoming
        // message before that handler returns. The client's first call, Hello, therefore finds the
        // object.
        g_dbus_connection_register_object(conn, "/org/freedesktop/DBus", nodeInfo_->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        std::lock_guard<std::mutex> lock(mu_);
        // The signal only lends the connection, so a reference is taken. A further connection
        // would replace this one as the target for signals.
        client_ = GRef<GDBusConnection>::retain(conn);
    }

    // Runs on the server thread. Each path must complete the call exactly once, hence the returns
    // after the error replies.
    void answer(const char* method, GVariant* params, GDBusMethodInvocation* call) {
        const std::string m = method;
        if (m == "Hello") {
            g_dbus_method_invocation_return_value(call, g_variant_new("(s)", ":1.42"));
        } else if (m == "NameHasOwner") {
            if (behaviour_.probeFails) {
                g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.AccessDenied",
                                                           "probe refused");
                return;
            }
            g_dbus_method_invocation_return_value(call, g_variant_new("(b)", behaviour_.login1HasOwner));
        } else if (m == "GetNameOwner") {
            getNameOwnerCalls_++;
            g_dbus_method_invocation_return_value(call, g_variant_new("(s)", kLogin1Unique));
        } else if (m == "AddMatch") {
            const char* rule = nullptr;
            // "&s" borrows the string from params, so it is not freed and is valid only as long as
            // params.
            g_variant_get(params, "(&s)", &rule);
            // Only the rule for the sleep signal is refused. Other rules, such as one for
            // NameOwnerChanged, still succeed and are not counted.
            if (behaviour_.addMatchFails && std::string(rule).find("PrepareForSleep") != std::string::npos) {
                g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.LimitsExceeded",
                                                           "too many rules");
                return;
            }
            if (std::string(rule).find("PrepareForSleep") != std::string::npos) addMatchCalls_++;
            g_dbus_method_invocation_return_value(call, nullptr);
        } else {
            g_dbus_method_invocation_return_value(call, nullptr);
        }
    }

    Behaviour behaviour_;
    ScratchDir dir_;
    std::string address_;
    // Started in the constructor's body, when the members declared below it already exist for
    // serve() to use.
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusNodeInfo* nodeInfo_ = nullptr;
    std::mutex mu_;
    GRef<GDBusConnection> client_;
    std::atomic<int> addMatchCalls_{0};
    std::atomic<int> getNameOwnerCalls_{0};
};

// A monitor started against a fake bus, with its log lines and events recorded.
struct WatchedFakeBus {
    explicit WatchedFakeBus(FakeSystemBus::Behaviour behaviour) : bus(behaviour), address(bus.address()) {
        monitor.start();
    }
    // The order matters: the monitor is built last and destroyed first, so the bus, the address,
    // the log and the events outlive it.
    FakeSystemBus bus;
    SystemBusAddress address;
    Lines out;
    Events events;
    PowerMonitor monitor{out.log, events.callback()};
};

TEST(PowerMonitor, WarningsWhenTheLoginManagerCannotBeWatched) {
    struct Case {
        const char* name;
        FakeSystemBus::Behaviour behaviour;
        std::string warning;
    };
    // Each case stops the monitor one step later. {true, true, false} fails the NameHasOwner call
    // itself, {false, false, false} answers it with false, and {true, false, true} answers true
    // but refuses the match rule.
    const Case cases[] = {
        {"probe_fails",
         {true, true, false},
         "WRN [WARNING] Failed to probe org.freedesktop.login1; sleep/wake events will not fire: "
         "GDBus.Error:org.freedesktop.DBus.Error.AccessDenied: probe refused\n"},
        {"no_login_manager",
         {false, false, false},
         "WRN [WARNING] systemd-logind/elogind not reachable on the system bus; sleep/wake events will not fire\n"},
        {"match_rule_refused",
         {true, false, true},
         "WRN [WARNING] Failed to subscribe to logind PrepareForSleep; sleep/wake events will not fire: "
         "GDBus.Error:org.freedesktop.DBus.Error.LimitsExceeded: too many rules\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedFakeBus w(c.behaviour);
        ASSERT_TRUE(eventually([&] { return !w.monitor.running(); }));
        // Comparing the whole list also proves that nothing else was logged.
        EXPECT_EQ(w.out.snapshot(), std::vector<std::string>{c.warning});
    }
}

TEST(PowerMonitor, SleepAndWakeSignalsReachTheCallback) {
    WatchedFakeBus w({});
    // Plain references rather than a structured binding, which clang 14 cannot capture in lambdas.
    auto& bus = w.bus;
    auto& out = w.out;
    auto& events = w.events;
    auto& monitor = w.monitor;
    ASSERT_TRUE(eventually([&] { return monitor.watching(); }));
    ASSERT_TRUE(bus.waitUntilSubscribed());

    bus.sendPrepareForSleep(g_variant_new("(b)", TRUE));
    // The fake bus sends signals without applying match rules, so the client side has to drop
    // these two. They sit between the valid signals on one connection, so either one getting
    // through would show up in the list.
    bus.sendPrepareForSleep(g_variant_new("(s)", "not a boolean"));        // ignored
    bus.sendPrepareForSleep(g_variant_new("(b)", TRUE), "SomethingElse");  // not the signal
    bus.sendPrepareForSleep(g_variant_new("(b)", FALSE));
    // At least 2, not exactly 2, so that an extra event ends the wait and fails in the comparison
    // below, which prints the list.
    ASSERT_TRUE(eventually([&] { return events.snapshot().size() >= 2; }));
    std::this_thread::sleep_for(50ms);  // room for a wrongly delivered extra event
    EXPECT_EQ(events.snapshot(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(out.snapshot().empty());

    monitor.stop();
    EXPECT_TRUE(eventually([&] { return !monitor.running(); }));
}

TEST(PowerMonitor, EndsWhenTheBusClosesTheConnection) {
    WatchedFakeBus w({});
    auto& bus = w.bus;
    auto& out = w.out;
    auto& monitor = w.monitor;
    // Waits for an established watch, so that the close hits a running monitor and not one still
    // connecting.
    ASSERT_TRUE(eventually([&] { return monitor.watching(); }));
    bus.closeClient();
    EXPECT_TRUE(eventually([&] { return !monitor.running(); }));
    EXPECT_TRUE(out.snapshot().empty());
}

TEST(PowerMonitor, StopBeforeStartAndDestructionAreQuiet) {
    Lines out;
    {
        PowerMonitor never(out.log, nullptr);
        never.stop();
    }
    {
        PowerMonitor stopped(out.log, nullptr);
        stopped.stop();
        stopped.start();  // a stop that came first still wins
    }
    // Checked after both blocks, so anything logged by the destructors would count as well.
    EXPECT_TRUE(out.snapshot().empty());
}

}  // namespace
}  // namespace ruvo::application
