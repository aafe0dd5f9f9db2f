// The runtime's ContextMenu object (object 4): opening a context menu registered under an id.
//
// The shell registers no context menus, so every id is unknown: the call is logged as an error
// and answers nothing, the way a page that names a menu the shell does not have expects.
#pragma once

#include "core/bridge/runtime_dispatcher.h"
#include "core/log/log.h"

namespace ruvo::page_objects {

// `log` receives the "no context menu found" lines; the process-wide layer logger by default.
bridge::ObjectHandler makeContextMenuHandler(log::Logger* log = nullptr);

}  // namespace ruvo::page_objects
