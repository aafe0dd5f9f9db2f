// The activation token of a launch, carried from a second launch to the running shell.
//
// A desktop launcher hands each program it starts a token that lets that program take the focus
// (XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID for X11 startup notification). A second
// launch shows no window of its own, so its token is only useful to the shell that does: it
// travels in the hand-off's additional data, and the running shell presents its window with it.
// Without it a Wayland compositor treats the raise as focus stealing and ignores it, and an X11
// launcher keeps its busy cursor until the startup sequence times out.
#pragma once

#include <map>
#include <string>

#include "core/startup/env_lookup.h"

namespace ruvo::startup {

// The key of the token in the hand-off's additional data.
inline constexpr const char* kActivationTokenKey = "activationToken";

// The additional data a launch hands over: the token under kActivationTokenKey, taken from
// XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID; an empty map when the launch has neither.
std::map<std::string, std::string> launchActivationData(const EnvLookup& env);

// The token in received additional data, or "" when there is none.
std::string activationToken(const std::map<std::string, std::string>& data);

}  // namespace ruvo::startup
