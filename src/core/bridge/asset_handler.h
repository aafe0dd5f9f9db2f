// The last link of the "quarn" scheme's handler chain. The shell ships no asset files: the
// scheme root answers a small built-in help page (the window only lands there after a reload
// away from the server), websocket upgrades are refused, and everything else is 404.
#pragma once

#include <string_view>

#include "core/bridge/http.h"

namespace ruvo::bridge {

http::Handler assetHandler();

// Where a window finds the built-in help page.
inline constexpr std::string_view kHelpPageUrl = "quarn://localhost/";

// The built-in page for a two-letter language, or "index.html not found" when there is none.
std::string_view builtinIndexPage(std::string_view language);

}  // namespace ruvo::bridge
