// URL references as RFC 3986 describes them, parsed leniently enough for what pages hand the
// shell, and written back out in a normalised form.
//
// Writing back is what the opener hands on, never the received text: the scheme in lower case,
// the host as given, path and fragment keeping their escaping when it is valid and escaped
// afresh otherwise (a space becomes %20), user information decoded and escaped afresh, the
// query exactly as received, a "?" with an empty query kept and a "#" with an empty fragment
// dropped.
#pragma once

#include <string>
#include <string_view>

#include "core/base/result.h"

namespace ruvo::services {

struct Url {
    std::string scheme;  // lower case; empty for a relative reference
    std::string opaque;  // the rest of "scheme:rest" when rest does not start with "/"
    bool hasUser = false;
    std::string username;  // decoded
    bool hasPassword = false;
    std::string password;     // decoded
    std::string host;         // decoded, with ":port"
    std::string path;         // decoded
    std::string rawPath;      // the path as received, when its escaping differs from the default
    bool omitHost = false;    // "scheme:/path": no "//" to write back
    bool forceQuery = false;  // a "?" with nothing after it
    std::string rawQuery;     // as received, without "?"
    std::string fragment;     // decoded, without "#"
    std::string rawFragment;
};

// Fails with `parse "<text>": <reason>`, the text quoted with escapes, for example
// `parse ":x": missing protocol scheme`. Any ASCII control character makes the parse fail.
Result<Url> parseUrl(std::string_view text);

// The normalised text of a parsed URL.
std::string toString(const Url& url);

}  // namespace ruvo::services
