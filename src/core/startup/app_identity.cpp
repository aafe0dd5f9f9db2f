#include "core/startup/app_identity.h"

namespace ruvo::startup {

namespace {

bool keep(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

std::string sanitiseAppName(std::string_view name) {
    // Replace, one "_" per character: a multi-byte UTF-8 character counts once.
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (keep(c)) {
            out += static_cast<char>(c);
            continue;
        }
        out += '_';
        if (c >= 0xC0) {
            while (i + 1 < name.size() && isContinuation(static_cast<unsigned char>(name[i + 1]))) ++i;
        }
    }
    // Fold runs of "_" (a single pass does it, which is what repeated folding ends in).
    std::string folded;
    for (char c : out) {
        if (c == '_' && !folded.empty() && folded.back() == '_') continue;
        folded += c;
    }
    const size_t first = folded.find_first_not_of('_');
    if (first == std::string::npos) return "quarnapp";
    const size_t last = folded.find_last_not_of('_');
    std::string result = folded.substr(first, last - first + 1);
    // The digit guard comes after the trim: put before it, the trim would take the "_" away
    // again and leave a bus name element that starts with a digit, which the bus refuses.
    if (result[0] >= '0' && result[0] <= '9') result.insert(result.begin(), '_');
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string applicationId(std::string_view name) {
    return "org.quarn." + sanitiseAppName(name);
}

}  // namespace ruvo::startup
