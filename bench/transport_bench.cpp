// Chunk reassembly on its own and a plain memory copy of the same bytes, and the per-call cost
// over 100,000 calls (it must not grow with the number of calls made).
//
// The whole scheme handler chain (origin guard, script routes, transport, dispatcher, content
// sniffer) for a small call, a 3 MB request (whole and in the page's 512 KiB chunks) and a
// 3 MB answer. The object handler is a trivial stand-in, so the figures are the bridge's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bridge/chunk_store.h"
#include "core/bridge/scheme_chain.h"

namespace {

using namespace ruvo;

constexpr const char* kOrigin = "https://ruvo.local";
constexpr size_t kLarge = 3 * 1024 * 1024;
constexpr size_t kChunk = 524288;

struct Fixture {
    Fixture() : dispatcher(windows) {
        dispatcher.setLogger(quiet);
        large = std::string(kLarge, 'x');
        dispatcher.setHandler(bridge::protocol::object::kSystem,
                              [this](bridge::CallContext&, const bridge::BridgeRequest& req,
                                     const std::shared_ptr<Window>&) -> Result<bridge::CallValue> {
                                  switch (req.method) {
                                      case 0:
                                          return bridge::CallValue(std::string("false"));
                                      case 1:
                                          return bridge::CallValue(bridge::Nothing{});
                                      default:
                                          return bridge::CallValue(large);
                                  }
                              });
        bridge::RuntimeTransport::Options options;
        options.log = &quiet;
        transport = std::make_unique<bridge::RuntimeTransport>(dispatcher, options);
        chain = bridge::buildSchemeChain(
            *transport, [](uint32_t) { return std::string(kOrigin); }, quiet);
    }

    // One request as the scheme handler hands it over. Copying the body in is the engine's
    // work, not the bridge's, so it is left out of the timing.
    http::RecordingWriter send(benchmark::State& state, const std::string& text,
                               const std::vector<std::pair<std::string, std::string>>& extra = {}) {
        const bool large = text.size() > 65536;
        if (large) state.PauseTiming();
        std::string body = text;
        http::Request req;
        req.method = "POST";
        req.path = "/quarn/runtime";
        req.headers.set("Origin", kOrigin);
        req.headers.set("Content-Type", "application/json");
        req.headers.set("x-quarn-window-id", "1");
        req.headers.set("x-quarn-client-id", "bench-client-000000000");
        for (const auto& [k, v] : extra) req.headers.set(k, v);
        req.contentLength = static_cast<int64_t>(body.size());
        req.body = std::make_unique<http::StringBody>(std::move(body));
        http::RecordingWriter w;
        if (large) state.ResumeTiming();
        chain(req, w);
        return w;
    }

    log::Logger quiet{log::Format::Layer, [](std::string_view) {}};
    WindowRegistry windows;
    bridge::RuntimeDispatcher dispatcher;
    std::unique_ptr<bridge::RuntimeTransport> transport;
    http::Handler chain;
    std::string large;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::string largeCall() {
    const std::string head = R"({"object":8,"method":1,"args":[")";
    const std::string tail = R"("]})";
    return head + std::string(kLarge - head.size() - tail.size(), 'a') + tail;
}

void checkStatus(benchmark::State& state, const http::RecordingWriter& w) {
    if (w.status() != 200) state.SkipWithError(("status " + std::to_string(w.status()) + ": " + w.body()).c_str());
}

void BM_SmallCall(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto w = f.send(state, R"({"object":8,"method":0})");
        checkStatus(state, w);
        benchmark::DoNotOptimize(w.body().data());
    }
}
BENCHMARK(BM_SmallCall);

void BM_LargeRequest(benchmark::State& state) {
    auto& f = fixture();
    const std::string body = largeCall();
    for (auto _ : state) {
        auto w = f.send(state, body);
        checkStatus(state, w);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_LargeRequest)->Unit(benchmark::kMillisecond);

void BM_LargeRequestChunked(benchmark::State& state) {
    auto& f = fixture();
    const std::string body = largeCall();
    const size_t total = (body.size() + kChunk - 1) / kChunk;
    std::vector<std::string> slices;
    for (size_t i = 0; i < total; ++i) slices.push_back(body.substr(i * kChunk, kChunk));
    int64_t n = 0;
    for (auto _ : state) {
        const std::string id = "bench-" + std::to_string(n++);
        for (size_t i = 0; i < total; ++i) {
            auto w = f.send(state, slices[i],
                            {{"x-quarn-chunk-id", id},
                             {"x-quarn-chunk-total", std::to_string(total)},
                             {"x-quarn-chunk-index", std::to_string(i)}});
            checkStatus(state, w);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_LargeRequestChunked)->Unit(benchmark::kMillisecond);

void BM_LargeAnswer(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        auto w = f.send(state, R"({"object":8,"method":2})");
        checkStatus(state, w);
        if (w.body().size() != kLarge) state.SkipWithError("short answer");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLarge));
}
BENCHMARK(BM_LargeAnswer)->Unit(benchmark::kMillisecond);

// Per-call time of the first and the last 10,000 of 100,000 small calls through the chain: a
// cost that grows with the number of calls made (a registry that never forgets, a pool that
// keeps growing) shows as a ratio above 1.
void BM_SmallCallDrift(benchmark::State& state) {
    auto& f = fixture();
    constexpr int kCalls = 100000;
    constexpr int kWindow = 10000;
    double first = 0;
    double last = 0;
    for (auto _ : state) {
        auto windowStart = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            auto w = f.send(state, R"({"object":8,"method":0})");
            benchmark::DoNotOptimize(w.body().data());
            if ((i + 1) % kWindow == 0) {
                const auto now = std::chrono::steady_clock::now();
                const double perCall = std::chrono::duration<double, std::micro>(now - windowStart).count() / kWindow;
                if (i + 1 == kWindow) first = perCall;
                if (i + 1 == kCalls) last = perCall;
                windowStart = now;
            }
        }
    }
    state.counters["first10k_us"] = first;
    state.counters["last10k_us"] = last;
    state.counters["last/first"] = first > 0 ? last / first : 0;
}
BENCHMARK(BM_SmallCallDrift)->Iterations(1)->Unit(benchmark::kMillisecond);

// The slices as the transport receives them: each chunk's bytes are read out of its request
// into a buffer of their own (the copy counted here), stored, and joined in index order.
void BM_ChunkReassembly(benchmark::State& state) {
    const std::string body = largeCall();
    const auto total = static_cast<int64_t>((body.size() + kChunk - 1) / kChunk);
    bridge::ChunkStore store;
    int64_t n = 0;
    for (auto _ : state) {
        const std::string id = "bench-" + std::to_string(n++);
        std::optional<std::string> joined;
        for (int64_t i = 0; i < total; ++i) {
            std::string bytes(body.data() + i * kChunk, std::min(kChunk, body.size() - i * kChunk));
            auto added = store.add(id, total, i, std::move(bytes), bridge::Clock::now());
            if (!added.ok()) state.SkipWithError("chunk refused");
            if (added.ok() && added->has_value()) joined = std::move(**added);
        }
        if (!joined || joined->size() != body.size()) state.SkipWithError("not reassembled");
        benchmark::DoNotOptimize(joined->data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ChunkReassembly)->Unit(benchmark::kMillisecond);

// The yardstick for the above: one plain copy of the same bytes (into a buffer that is reused,
// so neither allocation nor first-touch page faults are counted).
void BM_MemcpySameBytes(benchmark::State& state) {
    const std::string body = largeCall();
    std::string copy(body.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), body.data(), body.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
