#include "core/window/permission_policy.h"

#include "core/window/origin.h"

namespace ruvo {

namespace {

bool denied(const std::map<std::string, std::string>& settings, std::string_view kind) {
    auto it = settings.find(std::string(kind));
    return it != settings.end() && it->second == kDenyDecision;
}

}  // namespace

PermissionAnswer decidePermission(const PermissionQuery& query, std::string_view windowOrigin,
                                  const std::map<std::string, std::string>& settings) {
    if (!query.userMedia) return PermissionAnswer::NotHandled;
    // A window without an http(s) origin has no page of its own to grant anything to; an empty
    // origin must never match a page whose address has none either (about:blank, data:).
    const std::string pageOrigin = originOf(query.pageUri);
    if (windowOrigin.empty() || pageOrigin != windowOrigin) return PermissionAnswer::NotHandled;
    if (query.audio && denied(settings, kMicrophonePermission)) return PermissionAnswer::Deny;
    if (query.video && denied(settings, kCameraPermission)) return PermissionAnswer::Deny;
    return PermissionAnswer::Allow;
}

PermissionAnswer decidePermission(PermissionQuery query, const TrustedOrigin& trust,
                                  const std::map<std::string, std::string>& settings) {
    query.pageUri = trust.shownPage();
    return decidePermission(query, trust.current(), settings);
}

}  // namespace ruvo
