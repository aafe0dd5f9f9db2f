// The shell's own URL scheme, "quarn": the only way a page sends a request to the shell.
//
// The engine hands each request to our callback on the GUI thread. The callback only takes a
// reference and posts the request to a bounded queue; a dispatcher starts one task per request,
// which converts it, runs the handler chain (script routes, runtime transport, asset handler)
// and streams the answer back. Handlers may take as long as they like: none of that time is
// spent on the GUI thread, which only serves the engine calls the tasks ask of it.
#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/bridge/http.h"
#include "core/log/log.h"

namespace ruvo::webview {

class SchemeServer {
public:
    // `chain` serves every converted request, on a task; `guard` is the origin guard at its head,
    // which also places the answer to a request whose address could not be read. `windowName`
    // answers the name of a window id ("" when no such window is open); it is called on the GUI
    // thread and must not wait for anything that may wait for the GUI thread.
    SchemeServer(http::Handler chain, http::Middleware guard, std::function<std::string(uint32_t)> windowName,
                 log::LayerLog& log = log::layer());
    ~SchemeServer();
    SchemeServer(const SchemeServer&) = delete;
    SchemeServer& operator=(const SchemeServer&) = delete;

    // Registers "quarn" on the web view's context. Once per process: later calls, from any
    // server, do nothing. GUI thread.
    void registerScheme(WebKitWebContext* context);

    // Called once the main loop has ended: no new requests are taken. Requests in flight finish,
    // their engine calls running on their own tasks (there is no GUI thread to wait for).
    void stopMainThreadDispatch();

    // Capacity of the queue between the engine's callback and the dispatcher.
    static constexpr size_t kQueueCapacity = 256;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ruvo::webview
