/*
 * Holds a response back until its type is known, then becomes a plain relay to the inner writer.
 * The first status decides: with a type present passing_ is set at once, otherwise write fills
 * held_ until flush sends status and held bytes on. The caller must end with complete(), or a
 * short body stays in held_.
 */
#include "core/bridge/content_sniffer.h"

#include <algorithm>

#include "core/bridge/mime_sniff.h"

namespace ruvo::bridge {

void ContentSniffer::setStatus(int status) {
    if (status_ != 0) return;
    status_ = status;
    if (headers().has("Content-Type")) {
        inner_.setStatus(status);
        passing_ = true;
    }
}

Status ContentSniffer::write(std::string_view bytes) {
    if (status_ == 0) setStatus(200);
    if (passing_) return inner_.write(bytes);

    // While not passing, held_ is shorter than kSniffLength, so the subtraction cannot wrap. With
    // 500 of 512 bytes held and 100 arriving, 12 are taken, flush sends the 512, and the other 88
    // follow.
    const size_t take = std::min(kSniffLength - held_.size(), bytes.size());
    held_.append(bytes.substr(0, take));
    if (held_.size() < kSniffLength) return {};
    RUVO_TRY(flush());
    if (take == bytes.size()) return {};
    return inner_.write(bytes.substr(take));
}

Status ContentSniffer::writeOwned(std::string bytes) {
    if (status_ == 0) setStatus(200);
    if (passing_) return inner_.writeOwned(std::move(bytes));
    return write(bytes);
}

Status ContentSniffer::flush() {
    // Looked up again because a handler may have set the type after the status.
    if (!headers().has("Content-Type")) headers().set("Content-Type", sniffContentType(held_));
    inner_.setStatus(status_);
    passing_ = true;
    if (held_.empty()) return {};
    const std::string held = std::move(held_);
    held_.clear();
    return inner_.write(held);
}

http::Later ContentSniffer::defer() {
    http::Later inner = inner_.defer();
    if (!inner) return {};
    return [inner = std::move(inner)](http::Answer answer) {
        inner([answer = std::move(answer)](http::ResponseWriter& w) {
            ContentSniffer sniffer(w);
            answer(sniffer);
            // The bridge's answers carry their type and pass straight through; for any other, a
            // write failing this late has nobody left to tell.
            (void)sniffer.complete();
        });
    };
}

Status ContentSniffer::complete() {
    if (passing_ || status_ == 0) return {};
    return flush();
}

}  // namespace ruvo::bridge
