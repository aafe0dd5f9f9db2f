// Fuzz target for the runtime endpoint's decoding: the JSON body form, the query form, the
// window id header and chunk reassembly, driven through the real transport.
//
// Input layout: byte 0 picks the path (bit 0: chunked, bit 1: query form instead of a body,
// bit 2: send a window id header); up to the first line feed come the header values
// ("query" for the query form, "total index id-byte" for a chunk, the window id after a "|"),
// the rest is the body.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/bridge/request_decoding.h"
#include "core/bridge/runtime_transport.h"
#include "core/json/json_scan.h"
#include "fuzz_check.h"

namespace {

using namespace ruvo;
using ruvo::fuzz::check;

struct Harness {
    Harness() : dispatcher(windows), transport(dispatcher, options()) {
        dispatcher.setLogger(quiet);
        // A trivial object: answers its args back, or nothing.
        dispatcher.setHandler(bridge::protocol::object::kSystem,
                              [](bridge::CallContext&, const bridge::BridgeRequest& req,
                                 const std::shared_ptr<Window>&) -> Result<bridge::CallValue> {
                                  if (req.method == 0) return bridge::CallValue(std::string(req.args));
                                  return bridge::CallValue(bridge::Nothing{});
                              });
        handler = transport.middleware()([](http::Request&, http::ResponseWriter& w) { w.setStatus(404); });
    }
    bridge::RuntimeTransport::Options options() {
        bridge::RuntimeTransport::Options o;
        o.log = &quiet;
        return o;
    }

    log::Logger quiet{log::Format::Layer, [](std::string_view) {}};
    WindowRegistry windows;
    bridge::RuntimeDispatcher dispatcher;
    bridge::RuntimeTransport transport;
    http::Handler handler;
};

void checkDecoder(std::string_view body) {
    // The body check and the reader the handlers use must agree on what is JSON; the reader
    // alone stops at a NUL byte, so inputs holding one are only checked one way.
    const bool valid = json::validate(body).ok();
    const bool readable = json::parse(body).ok();
    if (valid) check(readable, "what the body check accepts, the reader reads");
    if (body.find('\0') == std::string_view::npos) check(valid == readable, "body check and reader agree");

    auto decoded = bridge::decodeJsonBody(body);
    if (!decoded.ok()) {
        check(!decoded.error().text().empty(), "decoder errors carry a text");
        return;
    }
    // Whatever decodes is JSON, and so is the raw args text taken out of it.
    check(json::parse(body).ok(), "decoded body is JSON");
    if (!decoded->args.empty()) check(json::parse(decoded->args).ok(), "args text is JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t newline = rest.find('\n');
    const std::string_view meta = newline == std::string_view::npos ? std::string_view() : rest.substr(0, newline);
    const std::string_view body = newline == std::string_view::npos ? rest : rest.substr(newline + 1);

    checkDecoder(body);

    http::Request req;
    req.method = "POST";
    req.path = bridge::kRuntimePath;
    std::string_view values = meta;
    if (const size_t bar = meta.find('|'); bar != std::string_view::npos) {
        values = meta.substr(0, bar);
        if (mode & 4) req.headers.set("x-quarn-window-id", std::string(meta.substr(bar + 1)));
    }
    if (mode & 1) {
        const size_t a = values.find(' ');
        const size_t b = a == std::string_view::npos ? a : values.find(' ', a + 1);
        req.headers.set("x-quarn-chunk-total", std::string(values.substr(0, a)));
        if (a != std::string_view::npos)
            req.headers.set("x-quarn-chunk-index", std::string(values.substr(a + 1, b - a - 1)));
        // Few distinct ids, so that chunks of one body meet across inputs.
        const char id = b != std::string_view::npos && b + 1 < values.size() ? values[b + 1] : '0';
        req.headers.set("x-quarn-chunk-id", std::string("fuzz-") + static_cast<char>('a' + (id & 7)));
    }
    if (mode & 2) {
        req.rawQuery = std::string(values);
    } else {
        req.body = std::make_unique<http::StringBody>(std::string(body));
    }

    http::RecordingWriter w;
    harness.handler(req, w);
    check(w.status() == 200 || w.status() == 422, "runtime answers 200 or 422");
    if (w.status() == 422) check(!w.body().empty(), "failures carry a text");
    if (!w.body().empty()) check(w.responseHeaders().has("Content-Type"), "bodies carry a type");
    return 0;
}
