#include "core/instance/single_instance.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

#include "core/instance/bus_names.h"
#include "core/instance/handoff_listener.h"
#include "core/instance/handoff_queue.h"
#include "core/instance/session_bus.h"
#include "core/log/log.h"

namespace ruvo::instance {

namespace {

// What the running shell keeps for the rest of its life. Never destroyed: the dispatch and
// listener threads use it until the process ends, and joining them at exit could hang on a
// handler that is waiting for the GUI thread.
struct InstanceState {
    HandoffQueue queue{kHandoffQueueCapacity};
    std::unique_ptr<HandoffListener> listener;
    GRef<GDBusConnection> connection;
};

InstanceState& state() {
    static auto* s = new InstanceState;
    return *s;
}

void startListenerOnce(const SingleInstanceSettings& settings) {
    static std::once_flag once;
    std::call_once(once, [&] {
        state().listener = std::make_unique<HandoffListener>(state().queue, settings.key, settings.onSecondLaunch);
        state().listener->start();
    });
}

Status exportOnce(GDBusConnection* connection, const BusNames& names) {
    static std::mutex exportMutex;
    static bool exported = false;
    std::lock_guard<std::mutex> lock(exportMutex);
    if (exported) return {};
    RUVO_TRY(exportHandoffObject(connection, names, state().queue));
    exported = true;
    return {};
}

[[noreturn]] void endProcess(int code) {
    // The second launch never runs the application, so there is nothing to shut down; only
    // buffered output needs to reach its destination.
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace

std::string currentWorkingDir() {
    std::string buf(256, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1U << 20)) return "";
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

Result<std::string> buildPayload(const SingleInstanceSettings& settings, const std::vector<std::string>& argv,
                                 const std::string& workingDir) {
    HandoffMessage message{argv, workingDir, settings.additionalData};
    std::string json = encode(message);
    if (!sealingEnabled(settings.key)) return json;
    return seal(settings.key, json);
}

Status notifyFirstInstance(const SingleInstanceSettings& settings, const std::vector<std::string>& argv) {
    RUVO_ASSIGN_OR_RETURN(const auto payload, buildPayload(settings, argv, currentWorkingDir()));
    RUVO_ASSIGN_OR_RETURN(auto connection, connectSessionBus());
    return sendPayload(connection.get(), deriveBusNames(settings.uniqueId), payload);
}

Status acquireOrHandOff(const SingleInstanceSettings& settings, const std::vector<std::string>& argv) {
    // The listener is started before the lock is even tried, so that no hand-off can arrive
    // before someone is there to take it. In a second launch it simply never receives anything.
    startListenerOnce(settings);

    if (settings.uniqueId.empty()) return Error("UniqueID is required for single instance lock");
    const BusNames names = deriveBusNames(settings.uniqueId);

    RUVO_ASSIGN_OR_RETURN(auto connection, connectSessionBus());
    // Exported before the name is requested: the moment we own the name, calls to it must
    // find the object.
    RUVO_TRY(exportOnce(connection.get(), names));

    RUVO_ASSIGN_OR_RETURN(const NameOwnership ownership, requestName(connection.get(), names.busName));
    if (ownership == NameOwnership::Primary) {
        state().connection = std::move(connection);
        return {};
    }

    auto notified = notifyFirstInstance(settings, argv);
    if (!notified.ok()) {
        log::layer().error(Error::wrap("failed to notify first instance: ", notified.error()).text());
    }
    endProcess(settings.exitCode);
}

}  // namespace ruvo::instance
