/*
 * Gives the GTK and WebKitGTK versions twice, from header macros fixed at compile time and from
 * the loaded libraries' own getters, so the pairs differ when a library is updated without a
 * rebuild.
 */
#include "ui/app/toolkit_versions.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace ruvo::ui {

log::ToolkitVersions toolkitVersions() {
    return {{GTK_MAJOR_VERSION, GTK_MINOR_VERSION, GTK_MICRO_VERSION},
            {WEBKIT_MAJOR_VERSION, WEBKIT_MINOR_VERSION, WEBKIT_MICRO_VERSION}};
}

log::ToolkitVersions runtimeToolkitVersions() {
    auto v = [](guint major, guint minor, guint micro) {
        // The getters return guint, which braces will not narrow to int without a cast.
        return log::LibraryVersion{static_cast<int>(major), static_cast<int>(minor), static_cast<int>(micro)};
    };
    return {v(gtk_get_major_version(), gtk_get_minor_version(), gtk_get_micro_version()),
            v(webkit_get_major_version(), webkit_get_minor_version(), webkit_get_micro_version())};
}

}  // namespace ruvo::ui
