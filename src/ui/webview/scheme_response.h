// The response writer for one "quarn" scheme request.
//
// Most answers are small and complete when the handler returns: those are kept in memory and
// handed to the engine in one visit to the GUI thread when the request is finished, which the
// serving task posts without waiting. So is an answer of any size that the handler hands over
// whole (writeOwned): it is in memory already, and the engine reads it from there in one piece,
// with no copy and no pipe. Once an answer written in pieces grows past kInMemoryLimit it
// streams instead: the engine gets a response whose body is the read end of a pipe, and the body so far
// and the rest are written into the write end from the serving task. The engine reads on the GUI
// thread as the bytes come, so a large answer is never held whole, and the serving task must
// never hold the GUI thread while it writes (a full pipe would then never drain). Either way
// status, headers and body reach the engine unchanged.
#pragma once

#include <webkit/webkit.h>

#include <string>
#include <string_view>

#include "core/base/glib_ptr.h"
#include "core/base/result.h"
#include "core/bridge/http.h"
#include "core/bridge/scheme_chain.h"

namespace ruvo::webview {

// Hands a whole answer to the engine at once, from memory: GUI thread. Nothing happens when the
// request was already failed at shutdown.
void answerWhole(WebKitURISchemeRequest* request, int status, const http::Headers& headers, std::string body);

class SchemeResponseWriter : public bridge::FinishingWriter {
public:
    // Answers up to this size are handed over from memory.
    static constexpr size_t kInMemoryLimit = 512u << 10;

    // Keeps a reference to `request` until the engine has the answer; the last one is dropped
    // on the GUI thread.
    explicit SchemeResponseWriter(GRef<WebKitURISchemeRequest> request);
    ~SchemeResponseWriter() override;
    SchemeResponseWriter(const SchemeResponseWriter&) = delete;
    SchemeResponseWriter& operator=(const SchemeResponseWriter&) = delete;

    http::Headers& headers() override { return headers_; }
    // The first call fixes the status; the headers go with it when the answer is handed over.
    void setStatus(int status) override;
    // Sets 200 first when no status was set. Fails once the response is finished.
    Status write(std::string_view bytes) override;
    // The first body bytes, handed over whole, are kept as they are whatever their size.
    Status writeOwned(std::string bytes) override;
    [[nodiscard]] bool statusSet() const override { return status_ != 0; }

    // Sets 501 when the handler set no status, then hands the answer over or ends the stream.
    Status finish() override;
    [[nodiscard]] int status() const { return status_; }

private:
    // Switches to streaming: answers the engine with a pipe and writes what was held.
    Status startStreaming();
    Status writePipe(std::string_view bytes);

    GRef<WebKitURISchemeRequest> request_;
    http::Headers headers_;
    int status_ = 0;
    bool finished_ = false;
    std::string held_;  // the body while it is kept in memory
    bool streaming_ = false;
    int writeFd_ = -1;  // stays -1 after a pipe failure: the body then goes nowhere
};

}  // namespace ruvo::webview
