// The D-Bus names of the single-instance lock, all derived from the application's unique
// identifier so that every build with the same identifier finds the same running shell.
#pragma once

#include <string>
#include <string_view>

namespace ruvo::instance {

struct BusNames {
    std::string busName;        // well-known name, also the interface name
    std::string interfaceName;  // same text as busName
    std::string objectPath;
};

// base = "quarn_app_" + the identifier with "-" and "." turned into "_";
// bus and interface name "org.<base>.SingleInstance", object path "/org/<base>/SingleInstance".
// Other characters are kept as they are: an identifier holding them yields names the bus
// refuses, which surfaces as an error when the lock is taken.
BusNames deriveBusNames(std::string_view uniqueId);

// The method a second launch calls on the running shell: one string argument, no reply values.
inline constexpr const char* kSendMessageMethod = "SendMessage";

}  // namespace ruvo::instance
