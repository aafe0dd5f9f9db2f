// The GTK and WebKitGTK versions the executable was built against, for the "Platform Info:"
// line (the core cannot see the toolkit headers).
#pragma once

#include "core/log/build_info.h"

namespace ruvo::ui {

log::ToolkitVersions toolkitVersions();
// The versions of the libraries the process is running with.
log::ToolkitVersions runtimeToolkitVersions();

}  // namespace ruvo::ui
