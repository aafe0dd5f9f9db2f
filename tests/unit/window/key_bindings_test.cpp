/*
 * Checks the order in which lookupKeyBinding searches for an accelerator: the menu's map, the
 * window's, the application's, and then the built-in edit shortcuts, which answer with a script
 * instead of an action. The maps overlap on purpose, so each expected level shows which one won.
 */
#include "core/window/key_bindings.h"

#include <gtest/gtest.h>

namespace ruvo {
namespace {

// The actions do nothing because the tests never call them; they only compare their addresses.
KeyBindingMap bindings(std::initializer_list<std::string> accelerators) {
    KeyBindingMap map;
    for (const auto& a : accelerators) map[a] = [](Window&) {};
    return map;
}

TEST(KeyBindings, MenuThenWindowThenApplicationThenTheEditShortcuts) {
    const KeyBindingMap menu = bindings({"Ctrl+M", "Ctrl+Z"});
    const KeyBindingMap window = bindings({"Ctrl+M", "Ctrl+W", "Ctrl+Shift+Z"});
    const KeyBindingMap app = bindings({"Ctrl+M", "Ctrl+W", "Ctrl+A"});
    struct Case {
        std::string accelerator;
        KeyBindingLevel level;
        // Null when no map should match; the action is then not checked.
        const KeyBindingMap* from;
        std::string script;
    };
    const Case cases[] = {
        {"Ctrl+M", KeyBindingLevel::Menu, &menu, ""},
        {"Ctrl+W", KeyBindingLevel::Window, &window, ""},
        {"Ctrl+A", KeyBindingLevel::Application, &app, ""},
        // A binding of the key takes it over from the built-in shortcut.
        {"Ctrl+Z", KeyBindingLevel::Menu, &menu, ""},
        {"Ctrl+Shift+Z", KeyBindingLevel::Window, &window, ""},
        {"Ctrl+Y", KeyBindingLevel::None, nullptr, ""},
        {"ctrl+m", KeyBindingLevel::None, nullptr, ""},
    };
    for (const Case& c : cases) {
        KeyBindingMatch m = lookupKeyBinding(menu, window, app, c.accelerator);
        EXPECT_EQ(m.level, c.level) << c.accelerator;
        if (c.from != nullptr) {
            // Comparing addresses tells apart the identical empty actions of the three maps. The
            // match points into the caller's map, so that map must outlive it.
            EXPECT_EQ(m.action, &c.from->at(c.accelerator)) << c.accelerator;
        }
    }

    const KeyBindingMap empty;
    EXPECT_EQ(lookupKeyBinding(empty, empty, empty, "Ctrl+Z").script, "document.execCommand('undo')");
    EXPECT_EQ(lookupKeyBinding(empty, empty, empty, "Ctrl+Shift+Z").script, "document.execCommand('redo')");
    EXPECT_EQ(lookupKeyBinding(empty, empty, empty, "Ctrl+Shift+Z").level, KeyBindingLevel::BuiltIn);
    EXPECT_EQ(lookupKeyBinding(empty, empty, empty, "Shift+Z").level, KeyBindingLevel::None);
}

}  // namespace
}  // namespace ruvo
