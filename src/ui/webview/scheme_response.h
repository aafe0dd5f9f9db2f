// The response writer for one "quarn" scheme request.
//
// The answer streams: setting the status hands the engine a response whose body is the read end
// of a pipe, and the body is then written into the write end from the serving task. The engine
// reads on the GUI thread as the bytes come, so a large answer is never held whole, and the
// serving task must never hold the GUI thread while it writes (a full pipe would then never
// drain). Only the engine calls (building and finishing the response) visit the GUI thread.
#pragma once

#include <webkit/webkit.h>

#include <string_view>

#include "core/base/result.h"
#include "core/bridge/http.h"
#include "core/bridge/scheme_chain.h"

namespace ruvo::webview {

class SchemeResponseWriter : public bridge::FinishingWriter {
public:
    // `request` must stay alive until finish() has returned.
    explicit SchemeResponseWriter(WebKitURISchemeRequest* request);
    ~SchemeResponseWriter() override;
    SchemeResponseWriter(const SchemeResponseWriter&) = delete;
    SchemeResponseWriter& operator=(const SchemeResponseWriter&) = delete;

    http::Headers& headers() override { return headers_; }
    // The first call answers the engine with this status and the headers set so far.
    void setStatus(int status) override;
    // Sets 200 first when no status was set. Fails once the response is finished.
    Status write(std::string_view bytes) override;
    [[nodiscard]] bool statusSet() const override { return status_ != 0; }

    // Sets 501 when the handler set no status, then ends the body.
    Status finish() override;
    [[nodiscard]] int status() const { return status_; }

private:
    WebKitURISchemeRequest* request_;
    http::Headers headers_;
    int status_ = 0;
    bool finished_ = false;
    int writeFd_ = -1;  // stays -1 after a pipe failure: the body then goes nowhere
};

}  // namespace ruvo::webview
