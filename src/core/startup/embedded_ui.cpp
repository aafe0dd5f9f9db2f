#include "core/startup/embedded_ui.h"

namespace ruvo::startup {

EmbeddedBundle assets() {
    // What the release embeds: a placeholder that keeps the slot's shape, no UI.
    return EmbeddedBundle{{{"placeholder", ""}}};
}

}  // namespace ruvo::startup
