// A bound SecretsService call as the page makes it: through the whole scheme handler chain, and
// through the dispatcher and call handler alone, against a value file in a scratch directory.
// Backend touches no file, so it gives the binding's own cost; Set includes the fsync and
// rename that keep a failed write from destroying the old value.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/bridge/call_handler.h"
#include "core/bridge/scheme_chain.h"
#include "core/services/services_registration.h"

namespace {

using namespace ruvo;

constexpr const char* kOrigin = "https://ruvo.local";

// One fixture serves every benchmark here: the constructor binds the services to a scratch
// directory and wires table, dispatcher, transport and chain in that order, and the destructor
// removes the directory.
struct Fixture {
    Fixture() : dispatcher(windows) {
        // mkdtemp writes the final name over the XXXXXX, so the pattern must be a writable array
        // and not a literal.
        char pattern[] = "/tmp/ruvo-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        // The service's lookup answers only XDG_CONFIG_HOME, with the scratch directory, so values
        // land under it in ruvo/secrets and not in the user's own configuration.
        auto secrets = std::make_shared<services::SecretsService>(services::SecretsService::Options{
            [this](const std::string& name) { return name == "XDG_CONFIG_HOME" ? dir : std::string(); }, {}});
        auto browser = std::make_shared<services::BrowserService>([](const std::string&) { return Status(); });
        if (!bridge::bindServices(table, services::shellServices(secrets, browser)).ok()) std::abort();
        // Seeds the value both Get benchmarks read; its 64 bytes are what BM_GetThroughSchemeChain
        // checks for.
        if (!secrets->Set("k", std::string(64, 'v')).ok()) std::abort();

        dispatcher.setLogger(quiet);
        dispatcher.setHandler(bridge::protocol::object::kCall, bridge::makeCallHandler(table, registry));
        bridge::RuntimeTransport::Options options;
        options.log = &quiet;
        transport = std::make_unique<bridge::RuntimeTransport>(dispatcher, options);
        // The chain is told the same origin for every window id that send() puts in its Origin
        // header; the two must stay equal for the origin guard.
        chain = bridge::buildSchemeChain(
            *transport, [](uint32_t) { return std::string(kOrigin); }, quiet);
    }

    ~Fixture() {
        // Files come before their parents because remove() deletes only empty directories; the
        // last entry, "", is the scratch directory itself. Results are ignored, since "s" does not
        // exist when no Set benchmark ran.
        for (const char* rel : {"/ruvo/secrets/k", "/ruvo/secrets/s", "/ruvo/secrets", "/ruvo", ""}) {
            ::remove((dir + rel).c_str());
        }
    }

    http::RecordingWriter send(std::string body) {
        http::Request req;
        req.method = "POST";
        req.path = "/quarn/runtime";
        req.headers.set("Origin", kOrigin);
        req.headers.set("Content-Type", "application/json");
        req.headers.set("x-quarn-client-id", "bench-client-000000000");
        // The length is read before the next line moves the body away.
        req.contentLength = static_cast<int64_t>(body.size());
        req.body = std::make_unique<http::StringBody>(std::move(body));
        http::RecordingWriter w;
        chain(req, w);
        return w;
    }

    // Enters below the transport: no headers, no outer JSON and no response writer, only the args
    // text that a page's request would carry.
    Result<bridge::CallValue> dispatch(const std::string& args) {
        bridge::BridgeRequest req;
        req.args = args;
        bridge::CallContext ctx;
        return dispatcher.handle(ctx, req);
    }

    std::string dir;
    log::Logger quiet{log::Format::Layer, [](std::string_view) {}};
    // Declaration order matters: the dispatcher is built from windows, and members are destroyed
    // in reverse, so the chain and transport go before the dispatcher, table and logger they use.
    WindowRegistry windows;
    bridge::RuntimeDispatcher dispatcher;
    bridge::BoundMethodTable table;
    bridge::CallRegistry registry;
    std::unique_ptr<bridge::RuntimeTransport> transport;
    http::Handler chain;
};

Fixture& fixture() {
    // Built on the first call, so the first benchmark to run pays for the setup outside its timed
    // loop; destroyed at exit, which clears the directory.
    static Fixture f;
    return f;
}

const std::string kGetArgs = R"({"call-id":"bench-get","methodID":1853068868,"args":["k"]})";

void BM_GetThroughSchemeChain(benchmark::State& state) {
    auto& f = fixture();
    const std::string body = R"({"object":0,"method":0,"args":)" + kGetArgs + "}";
    for (auto _ : state) {
        auto w = f.send(body);
        // The answer is the bare value: 64 bytes, not the 66 that a quoted JSON string would take.
        if (w.status() != 200 || w.body().size() != 64) state.SkipWithError(("Get failed: " + w.body()).c_str());
    }
}
BENCHMARK(BM_GetThroughSchemeChain);

void BM_GetThroughDispatcher(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto r = f.dispatch(kGetArgs);
        if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    }
}
BENCHMARK(BM_GetThroughDispatcher);

void BM_GetMissingThroughDispatcher(benchmark::State& state) {
    auto& f = fixture();
    // No benchmark stores "missing", and the loop expects an ok result, so an absent name must not
    // come back as an error.
    const std::string args = R"({"call-id":"bench-miss","methodID":1853068868,"args":["missing"]})";
    for (auto _ : state) {
        auto r = f.dispatch(args);
        if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    }
}
BENCHMARK(BM_GetMissingThroughDispatcher);

void BM_BackendThroughDispatcher(benchmark::State& state) {
    auto& f = fixture();
    const std::string args = R"({"call-id":"bench-backend","methodName":"main.SecretsService.Backend"})";
    for (auto _ : state) {
        auto r = f.dispatch(args);
        if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    }
}
BENCHMARK(BM_BackendThroughDispatcher);

void BM_SetThroughDispatcher(benchmark::State& state) {
    auto& f = fixture();
    // Writes to "s" and leaves "k" alone, so the length check on Get holds in whatever order the
    // benchmarks run.
    const std::string args = R"({"call-id":"bench-set","methodName":"main.SecretsService.Set","args":["s",")" +
                             std::string(64, 'w') + R"("]})";
    for (auto _ : state) {
        auto r = f.dispatch(args);
        if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    }
}
BENCHMARK(BM_SetThroughDispatcher)->Unit(benchmark::kMicrosecond);

}  // namespace

// A 3 MiB value stored through the whole chain, as the page's last chunk hands it over: the
// bridge's decoding and the service's write, in one figure.
void BM_LargeSetThroughSchemeChain(benchmark::State& state) {
    auto& f = fixture();
    const std::string body = R"({"object":0,"method":0,"args":{"call-id":"bench-large","methodName":)"
                             R"("main.SecretsService.Set","args":["s",")" +
                             std::string(3 * 1024 * 1024, 'w') + R"("]}})";
    for (auto _ : state) {
        // The body is copied into send() on each pass, and that copy is part of the measured time.
        auto w = f.send(body);
        if (w.status() != 200) state.SkipWithError(("status " + std::to_string(w.status())).c_str());
    }
    // Counts the whole request, so the JSON around the 3,145,728 value bytes is included in the
    // throughput.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_LargeSetThroughSchemeChain)->Unit(benchmark::kMillisecond);
