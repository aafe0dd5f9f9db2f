#include "ui/app/toolkit_versions.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace ruvo::ui {

log::ToolkitVersions toolkitVersions() {
    return {{GTK_MAJOR_VERSION, GTK_MINOR_VERSION, GTK_MICRO_VERSION},
            {WEBKIT_MAJOR_VERSION, WEBKIT_MINOR_VERSION, WEBKIT_MICRO_VERSION}};
}

}  // namespace ruvo::ui
