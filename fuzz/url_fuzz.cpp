// Fuzz target for URL parsing and the browser opener's checks. A parsed URL written back must
// parse again to the same text; the opener must hand the launcher only an http or https link
// that parses, holds no control character, and cannot be read as a command option.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/services/browser_service.h"
#include "core/services/url.h"
#include "fuzz_check.h"

using namespace ruvo;
using ruvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (auto url = services::parseUrl(text); url.ok()) {
        const std::string written = services::toString(*url);
        auto again = services::parseUrl(written);
        check(again.ok(), "a written URL parses again");
        check(services::toString(*again) == written, "writing a URL is stable");
    } else {
        check(!url.error().text().empty(), "parse errors carry a text");
    }

    std::string launched;
    bool called = false;
    services::BrowserService browser([&](const std::string& link) -> Status {
        launched = link;
        called = true;
        return {};
    });
    const Status opened = browser.Open(text);
    check(opened.ok() == called, "the launcher runs exactly when opening succeeds");
    if (called) {
        auto url = services::parseUrl(launched);
        check(url.ok(), "the launched link parses");
        check(url->scheme == "http" || url->scheme == "https", "only http and https are launched");
        check(!launched.empty() && launched[0] != '-', "the launched link is never an option");
        for (const unsigned char c : launched) check(c >= 0x20 && c != 0x7f, "no control character is launched");
    }
    return 0;
}
