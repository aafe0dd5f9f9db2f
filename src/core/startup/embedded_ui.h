// The slot for an embedded web UI bundle (the UI build's "dist" directory).
//
// The shell always loads its UI from the server, so that the page runs on the server's origin
// and the server's same-origin authentication works; a bundle would never be served. The slot
// holds only a placeholder, and the bundle counts as present only with an "index.html".
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ruvo::startup {

struct EmbeddedBundle {
    std::map<std::string, std::string_view> files;  // path in "dist" -> content
    [[nodiscard]] bool present() const { return files.count("index.html") != 0; }
};

EmbeddedBundle assets();

}  // namespace ruvo::startup
