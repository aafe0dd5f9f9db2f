// What the shell answers when a page asks for the camera or the microphone.
//
// Only the page on the window's own origin is decided here, by the window's permission settings;
// every other origin's request is left to the engine, which refuses it. Requests of any other
// kind (geolocation, notifications, ...) are not the shell's to answer at all.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/window/trusted_origin.h"

namespace ruvo {

// The permission kinds consulted, and the decision that refuses.
inline constexpr std::string_view kMicrophonePermission = "microphone";
inline constexpr std::string_view kCameraPermission = "camera";
inline constexpr std::string_view kDenyDecision = "deny";

enum class PermissionAnswer {
    NotHandled,  // the engine's default decides
    Allow,
    Deny,
};

struct PermissionQuery {
    bool userMedia = false;  // a camera, microphone or other capture-device request
    bool audio = false;
    bool video = false;
    std::string pageUri;  // the address of the page the main frame committed to last
};

// `windowOrigin` is the origin of the URL the window was created with; `settings` maps a
// permission kind to its decision (a missing entry, or any decision but deny, grants).
PermissionAnswer decidePermission(const PermissionQuery& query, std::string_view windowOrigin,
                                  const std::map<std::string, std::string>& settings);

// The same for the window that `trust` follows, deciding on the page its main frame committed to
// last (query.pageUri is ignored). The web view's current address is not that page: it already
// names the target of a navigation that has only started, while the page asking is still the
// old one, and a foreign page could start a navigation to the server just to borrow its rights.
PermissionAnswer decidePermission(PermissionQuery query, const TrustedOrigin& trust,
                                  const std::map<std::string, std::string>& settings);

}  // namespace ruvo
