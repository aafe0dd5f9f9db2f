// The toolkit application's identity on the session bus: "org.quarn.<sanitised name>".
#pragma once

#include <string>
#include <string_view>

namespace ruvo::startup {

// Makes an application name usable as the last element of a bus name: characters outside
// A-Z, a-z, 0-9, "_" and "-" become "_", runs of "_" fold to one, "_" is trimmed from both
// ends, an empty result becomes "quarnapp", a result starting with a digit gets one "_" in front
// (an element may not begin with a digit), and the whole is lower-cased.
std::string sanitiseAppName(std::string_view name);

// "org.quarn." followed by the sanitised name.
std::string applicationId(std::string_view name);

}  // namespace ruvo::startup
