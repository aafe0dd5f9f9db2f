#include "core/window/message_seal.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace ruvo {

namespace {

// 128 bits from the kernel, as hex: no guessing it from outside the top page.
std::string randomSeal() {
    std::array<uint8_t, 16> bytes{};
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // Without a random source there is no way to keep frames out: a window without a seal
        // must not be built (only a kernel without getrandom gets here).
        if (n < 0) throw std::runtime_error("no random bytes for the window's message seal");
        got += static_cast<size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0xf];
    }
    return out;
}

}  // namespace

MessageSeal::MessageSeal() : MessageSeal(Draw(randomSeal)) {}

MessageSeal::MessageSeal(Draw draw) : draw_(std::move(draw)), next_(draw_()), shown_(next_) {}

MessageSeal::MessageSeal(std::string seal) : MessageSeal(Draw([seal] { return seal; })) {}

std::string MessageSeal::loadStarted() {
    next_ = draw_();
    return topFrameScript();
}

void MessageSeal::committed() {
    shown_ = next_;
}

std::string MessageSeal::topFrameScript() const {
    // Reflect.apply and String are taken before any page script runs: a page that replaced
    // Function.prototype.call or String afterwards would otherwise be handed the sealed text.
    // The seal is a hex string, safe inside the quotes.
    return "(function(){var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.external;"
           "if(!h||window.top!==window)return;"
           "var p=Object.getPrototypeOf(h),post=p.postMessage,apply=Reflect.apply,S=String,seal=\"" +
           next_ +
           "\";"
           "p.postMessage=function(m){return apply(post,this,[seal+S(m)]);};})();";
}

std::optional<std::string> MessageSeal::open(std::string_view posted) const {
    if (shown_.empty() || !posted.starts_with(shown_)) return std::nullopt;
    return std::string(posted.substr(shown_.size()));
}

}  // namespace ruvo
