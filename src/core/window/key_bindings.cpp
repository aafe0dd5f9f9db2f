/*
 * Searches three maps in fixed order and falls back to the built-in edit scripts, so a binding at
 * any level overrides a built-in shortcut.
 */
#include "core/window/key_bindings.h"

#include "core/window/accelerator.h"

namespace ruvo {

KeyBindingMatch lookupKeyBinding(const KeyBindingMap& menu, const KeyBindingMap& window,
                                 const KeyBindingMap& application, const std::string& accelerator) {
    const std::pair<const KeyBindingMap*, KeyBindingLevel> order[] = {
        {&menu, KeyBindingLevel::Menu},
        {&window, KeyBindingLevel::Window},
        {&application, KeyBindingLevel::Application},
    };
    for (const auto& [level, name] : order) {
        auto it = level->find(accelerator);
        // The action pointer refers into the caller's map, so use it before that entry is removed.
        if (it != level->end()) return {name, &it->second, {}};
    }
    if (auto script = keys::builtInEditScript(accelerator)) return {KeyBindingLevel::BuiltIn, nullptr, *script};
    return {};
}

}  // namespace ruvo
