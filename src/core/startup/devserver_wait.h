// The wait for a frontend development server (FRONTEND_DEVSERVER_URL) before the window opens:
// up to ten HTTP GETs, 500 ms apart. Any answer, whatever its status, means the server is up.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/base/result.h"
#include "core/log/log.h"

namespace ruvo::startup {

struct DevServerWaitOptions {
    int attempts = 10;
    std::chrono::milliseconds pause{500};
    // How a pause is taken; tests replace it to run without waiting.
    std::function<void(std::chrono::milliseconds)> sleep;
};

// Logs "Waiting for frontend dev server to start..." (url = `url`), then tries; logs
// "Connected to frontend dev server!" on the first answer, "Retrying..." after the 1st, 3rd,
// 5th, 7th and 9th failure (after the pause). After the last failure it returns
// "unable to connect to frontend server. Please check it is running - FRONTEND_DEVSERVER_URL='<url>'";
// the caller decides how the process ends.
Status waitForDevServer(const std::string& url, log::Logger& log, const DevServerWaitOptions& options = {});

}  // namespace ruvo::startup
