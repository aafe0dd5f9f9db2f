// The shell's end of the page's request channel: serves "/quarn/runtime", reassembles chunked
// bodies, decodes each request into a BridgeRequest, hands it to the RuntimeDispatcher and
// writes the answer (200 with text or JSON, 422 with a CallFailure or the error's text). Where
// the response writer allows it, a handler may answer after it has returned
// (CallContext::deferAnswer); the transport must outlive such answers, as the application's does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/bridge/buffer_pool.h"
#include "core/bridge/chunk_store.h"
#include "core/bridge/direct_call.h"
#include "core/bridge/http.h"
#include "core/bridge/runtime_dispatcher.h"
#include "core/log/log.h"

namespace ruvo::bridge {

inline constexpr const char* kRuntimePath = "/quarn/runtime";

class RuntimeTransport {
public:
    // The sweeper's timing and the clock it reads; tests shorten the interval and move the
    // clock by hand.
    struct Options {
        std::chrono::milliseconds sweepInterval{10000};
        std::chrono::milliseconds maxAge{30000};
        std::function<Clock::time_point()> now = [] { return Clock::now(); };
        log::Logger* log = nullptr;  // null: the process-wide layer logger
    };

    explicit RuntimeTransport(RuntimeDispatcher& dispatcher);
    RuntimeTransport(RuntimeDispatcher& dispatcher, Options options);
    ~RuntimeTransport();

    RuntimeTransport(const RuntimeTransport&) = delete;
    RuntimeTransport& operator=(const RuntimeTransport&) = delete;

    // Starts the sweeper of unfinished chunked bodies. Cannot fail; a second start does nothing.
    Status start();
    // Stops the sweeper and waits for it; prompt even mid-interval. A second stop does nothing.
    Status stop();

    // Serves "/quarn/runtime" (exact, case-sensitive, any method); passes other paths on.
    http::Middleware middleware();

    // Serves one request for the runtime path.
    void serve(http::Request& req, http::ResponseWriter& w);

    // Whether the request may be served in the engine's callback on the GUI thread (then marked
    // http::Request::inCallback): a bridge call whose body is whole in memory and small, or a
    // piece of a chunked body. The method of such a call runs there only when it answers at once
    // (RuntimeDispatcher::answersAtOnce); any other call, and the call a chunked body completes,
    // is handed to a worker after decoding and answered from there. Saves a small call the trip
    // to a worker and back, which costs more than the call itself.
    [[nodiscard]] static bool servesInCallback(const http::Request& req);
    static constexpr size_t kInCallbackBodyLimit = 64u << 10;

    // A call from a sender of the window's own origin (see direct_call.h): when its method
    // answers at once, runs it and gives back the status, headers and body the chain would give
    // that sender. Anything else gives nothing back, having run nothing, and is the chain's to
    // serve: a body that does not decode, a call that would be handed to a worker, and so on.
    // The body is not used up. In the engine's callback, on the GUI thread.
    [[nodiscard]] std::optional<DirectAnswer> answerDirect(const DirectCall& call);

    [[nodiscard]] size_t pendingChunkBodies() const { return chunks_.pending(); }
    [[nodiscard]] size_t idleBuffers() const { return pool_.idle(); }

private:
    void serveChunk(http::Request& req, http::ResponseWriter& w, const std::string& chunkId);
    // `owned`, when given, is the body's own buffer: it is let go once the body is decoded, so a
    // large body is not held while its call runs.
    void decodeAndDispatch(http::Request& req, http::ResponseWriter& w, std::string_view body,
                           std::string* owned = nullptr);
    // `owned`, when given, holds the body and is used up: its storage becomes the arguments'.
    Result<BridgeRequest> decode(http::Request& req, std::string_view body, std::string* owned = nullptr);

    // The completion of a call whose handler answers later, written through `later`.
    CallCompletion answerLater(http::Later later);
    // From the engine's callback: runs the call on a worker and answers it through `later`.
    void dispatchOnWorker(BridgeRequest request, http::Later later);
    // On a worker: runs the call; its answer, or its handler's later one, goes through `later`.
    void dispatchAndAnswer(BridgeRequest& request, const http::Later& later);
    void writeResult(http::ResponseWriter& w, CallValue value);
    void writeError(http::ResponseWriter& w, const Error& error);

    void sweepLoop();

    RuntimeDispatcher& dispatcher_;
    Options options_;
    log::Logger& log_;
    ChunkStore chunks_;
    BufferPool pool_;

    std::mutex sweeperMu_;  // guards running_ and the sweeper's wake-up
    std::condition_variable sweeperWake_;
    bool running_ = false;
    std::thread sweeper_;
};

}  // namespace ruvo::bridge
