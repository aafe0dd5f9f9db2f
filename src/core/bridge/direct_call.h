// A small bridge call from the page of the call's own window, answered without the request chain.
//
// The chain (origin guard, script routes, runtime transport, content sniffer and the writers
// around the response) costs a small call more than most methods do: the request is converted,
// its headers put in canonical form and looked up by name, and the answer passes through four
// writers. A call whose method answers at once, sent by the window's own origin with its whole
// body in hand, needs none of that: the scheme handler gives it to RuntimeTransport::answerDirect,
// which runs the method and gives back the status, headers and body the chain would have.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/bridge/http.h"

namespace ruvo::bridge {

struct DirectCall {
    uint32_t windowId = 0;
    std::string windowName;  // the shell's name for the window, "" when it has none
    std::string clientId;    // the page's x-quarn-client-id, "" when it sent none
    std::string origin;      // the sender's Origin, the window's own: echoed in the CORS headers
    std::string_view body;   // the whole request body
};

// The whole answer, as the chain would write it.
struct DirectAnswer {
    int status = 0;
    http::Headers headers;
    std::string body;
};

// Answers the call, or gives nothing back, having run nothing, when the chain must serve it.
using DirectCaller = std::function<std::optional<DirectAnswer>(const DirectCall&)>;

}  // namespace ruvo::bridge
