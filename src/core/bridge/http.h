// The HTTP-style request and response model that the "quarn" scheme handler converts engine
// requests into, and that the handler chain (script routes, runtime transport, asset handler)
// serves. Toolkit-free so the whole chain runs in unit tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"

namespace ruvo::http {

// Header names compare without regard to ASCII case; repeated headers keep every value.
class Headers {
public:
    // First value of the header, or nullopt.
    [[nodiscard]] std::optional<std::string> get(std::string_view name) const;
    // The same without a copy: null when absent. Valid until the headers change.
    [[nodiscard]] const std::string* find(std::string_view name) const;
    // All values of the header, in order.
    [[nodiscard]] std::vector<std::string> values(std::string_view name) const;
    [[nodiscard]] bool has(std::string_view name) const;
    // Replaces every value of the header with one value.
    void set(std::string_view name, std::string value);
    void add(std::string_view name, std::string value);
    void remove(std::string_view name);
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& all() const { return entries_; }
    void reserve(size_t count) { entries_.reserve(count); }

    // Canonical form of a header name: "x-quarn-window-id" -> "X-Quarn-Window-Id".
    static std::string canonical(std::string_view name);

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

// A request body, read in pieces. read() answers the number of bytes read, 0 at the end.
class BodyReader {
public:
    virtual ~BodyReader() = default;
    virtual Result<size_t> read(char* buffer, size_t size) = 0;
    // The rest of the body at once, when the reader already holds it whole in memory; nullopt
    // otherwise (then read() it). Lets a reader of the whole body take it over without a copy.
    virtual std::optional<std::string> takeWhole() { return std::nullopt; }
    // The size of the rest when the reader holds it whole (as takeWhole), without taking it.
    [[nodiscard]] virtual std::optional<size_t> wholeSize() const { return std::nullopt; }
    virtual Status close() { return {}; }
};

// A body held in memory; used by tests and by the benchmark.
class StringBody : public BodyReader {
public:
    explicit StringBody(std::string data) : data_(std::move(data)) {}
    Result<size_t> read(char* buffer, size_t size) override;
    std::optional<std::string> takeWhole() override;
    [[nodiscard]] std::optional<size_t> wholeSize() const override { return data_.size() - pos_; }

private:
    std::string data_;
    size_t pos_ = 0;
};

struct Request {
    std::string method = "GET";  // upper case
    std::string path;            // decoded path, "" or starting with "/"
    std::string rawQuery;        // without "?"
    Headers headers;
    std::string host;
    int64_t contentLength = 0;
    std::unique_ptr<BodyReader> body;  // null when the engine supplied none
    // Served in the engine's own callback, on the GUI thread: nothing on the way may wait, and
    // work that might is handed to a worker (RuntimeTransport::servesInCallback).
    bool inCallback = false;

    // First value of a query parameter (percent-decoded), or nullopt.
    [[nodiscard]] std::optional<std::string> queryParam(std::string_view name) const;
};

// The path of an address in the plain form the page's runtime library uses for every call
// ("quarn://localhost/quarn/runtime"): letters, digits and "/._-" after the host, and no
// segment starting with a dot, so nothing to unescape, no dot segment to remove and no query or
// fragment. A full URI parse gives the same path for such an address; this spares every call
// that parse. Nullopt for any other address.
std::optional<std::string_view> plainLocalPath(std::string_view uri);

// Reads the whole body (or at most `limit` bytes: more is an error "body too large").
Result<std::string> readAll(BodyReader* body, size_t limit = SIZE_MAX);

class ResponseWriter;

// An answer written after its handler has returned (see ResponseWriter::defer).
using Answer = std::function<void(ResponseWriter&)>;
// Writes the answer through the writers the handler was given, then ends the response. Callable
// from any thread, and without waiting: the writing is done on a task. Only the first call
// counts. Dropping it uncalled ends the response unanswered (501).
using Later = std::function<void(Answer)>;

class ResponseWriter {
public:
    virtual ~ResponseWriter() = default;
    // For a handler whose answer comes later, for example from a person at a dialog: the
    // response is taken over and stays open when the handler returns, and the answer given to
    // the returned function goes through this writer and every writer it wraps, as any other
    // answer would. Nothing waits for it meanwhile, no thread is held. Empty when the response
    // cannot outlive the handler (the writer lives on the handler's stack); the handler must then
    // answer before it returns. Ask before writing anything, at most once.
    virtual Later defer() { return {}; }
    virtual Headers& headers() = 0;
    // The first call fixes the status; later calls change nothing.
    virtual void setStatus(int status) = 0;
    // Writing before a status was set sets 200 first.
    virtual Status write(std::string_view bytes) = 0;
    // The same for bytes the caller is done with: a writer that keeps the body in memory may
    // take them over whole instead of copying them, which for a body of megabytes is most of
    // what answering it costs. Wrapping writers pass it on.
    virtual Status writeOwned(std::string bytes) { return write(bytes); }
    [[nodiscard]] virtual bool statusSet() const = 0;
};

// A response kept in memory: for tests, benchmarks and the content sniffer's inner writer.
class RecordingWriter : public ResponseWriter {
public:
    Headers& headers() override { return headers_; }
    void setStatus(int status) override {
        if (status_ == 0) status_ = status;
    }
    Status write(std::string_view bytes) override {
        if (status_ == 0) status_ = 200;
        body_.append(bytes);
        return {};
    }
    [[nodiscard]] bool statusSet() const override { return status_ != 0; }

    [[nodiscard]] int status() const { return status_; }
    [[nodiscard]] const std::string& body() const { return body_; }
    [[nodiscard]] const Headers& responseHeaders() const { return headers_; }
    // The recorded answer handed on whole, the writer left empty.
    Headers takeHeaders() { return std::move(headers_); }
    std::string takeBody() { return std::move(body_); }

private:
    Headers headers_;
    int status_ = 0;
    std::string body_;
};

using Handler = std::function<void(Request&, ResponseWriter&)>;
// A link of the handler chain: given the next handler, returns a handler that serves its own
// paths and passes every other request on.
using Middleware = std::function<Handler(Handler next)>;

}  // namespace ruvo::http
