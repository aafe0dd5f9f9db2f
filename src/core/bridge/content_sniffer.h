// A response writer that fills in a missing Content-Type from the body's first bytes.
//
// Handlers in the chain may answer without a type (the index page's stand-ins, an empty chunk
// answer); the engine then needs one to render. When a status is set while a Content-Type is
// present, everything passes straight through. Otherwise up to 512 body bytes are held back;
// once 512 are held, or at complete(), the type is sniffed from them, and the status, the held
// bytes and the rest of the body follow.
#pragma once

#include <string>

#include "core/bridge/http.h"

namespace ruvo::bridge {

class ContentSniffer : public http::ResponseWriter {
public:
    explicit ContentSniffer(http::ResponseWriter& inner) : inner_(inner) {}

    http::Headers& headers() override { return inner_.headers(); }
    void setStatus(int status) override;
    Status write(std::string_view bytes) override;
    // Passed on whole once the type is known; until then the bytes are sniffed like any others.
    Status writeOwned(std::string bytes) override;
    [[nodiscard]] bool statusSet() const override { return status_ != 0; }
    // The later answer is sniffed like any other. This writer, which then never gets a status,
    // is left alone by complete().
    http::Later defer() override;

    // The status given so far (0: none).
    [[nodiscard]] int status() const { return status_; }

    // Passes on whatever is still held back. A response that never got a status is left
    // alone, so that the caller can answer it as unhandled.
    Status complete();

private:
    Status flush();

    http::ResponseWriter& inner_;
    int status_ = 0;
    bool passing_ = false;  // status handed to the inner writer; bytes go straight on
    std::string held_;
};

}  // namespace ruvo::bridge
