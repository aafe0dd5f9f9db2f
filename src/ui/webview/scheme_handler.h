// The shell's own URL scheme, "quarn": the only way a page sends a request to the shell.
//
// The engine hands each request to our callback on the GUI thread. The callback copies out what
// the chain needs (for a bridge call from a sender the bridge serves, the body too). A small
// call from the window's own origin whose method answers at once is answered right there, as a
// bare engine program answers, and without the chain (bridge/direct_call.h). Any other small
// bridge call, or a piece of a chunked body, is served right there through the chain when the
// transport allows it (RuntimeTransport::servesInCallback): a method that answers at once runs in
// the callback, and any other is decoded there and handed to a worker. Every
// other request is posted as a task to the worker pool, which converts it, runs the handler chain
// (origin guard, script routes, runtime transport, asset handler) and hands the answer back.
// Handlers that may take long never run on the GUI thread, which only serves the engine calls
// the tasks ask of it.
#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/bridge/direct_call.h"
#include "core/bridge/http.h"
#include "core/bridge/origin_guard.h"
#include "core/log/log.h"

namespace ruvo::webview {

class SchemeServer {
public:
    // `chain` serves every converted request, on a task; `guard` is the origin guard at its head,
    // which also places the answer to a request whose address could not be read. `windowName`
    // and `windowOrigin` answer the name and the origin of a window id ("" when no such window
    // is open); they are called on the GUI thread and must not wait for anything that may wait
    // for the GUI thread. `direct`, when set, answers the small calls that need no chain, in the
    // engine's callback.
    SchemeServer(http::Handler chain, http::Middleware guard, std::function<std::string(uint32_t)> windowName,
                 bridge::WindowOriginLookup windowOrigin, bridge::DirectCaller direct = {},
                 log::Logger& log = log::layer());
    ~SchemeServer();
    SchemeServer(const SchemeServer&) = delete;
    SchemeServer& operator=(const SchemeServer&) = delete;

    // Registers "quarn" on the web view's context. Once per process: later calls, from any
    // server, do nothing. GUI thread.
    void registerScheme(WebKitWebContext* context);

    // GUI thread, while the shell ends: no new request is taken, and every request not answered
    // yet is failed now, on the GUI thread. Tasks still serving one find it answered and their
    // answer goes nowhere.
    void finishOpenRequests();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ruvo::webview
