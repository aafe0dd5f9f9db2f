// Opens http and https links in the user's default browser, outside the shell's window.
#pragma once

#include <string>

#include "core/base/result.h"
#include "core/services/launcher.h"

namespace ruvo::services {

class BrowserService {
public:
    // `launcher` empty: xdg-open through $PATH.
    explicit BrowserService(Launcher launcher = {});

    // Parses the link, refuses every scheme but http and https, and hands the normalised link
    // to the launcher. The launcher's error is answered as it is.
    Status Open(const std::string& url);

private:
    Launcher launcher_;
};

}  // namespace ruvo::services
