// Key bindings, looked up by accelerator string ("Ctrl+Shift+Z") at three levels: the window's
// menu bindings, then the window's own key bindings, then the application's. The first level
// that knows the string wins; with no hit, the built-in edit shortcuts apply.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace ruvo {

class Window;

// What a binding runs, with the window the key was pressed in.
using KeyAction = std::function<void(Window&)>;
using KeyBindingMap = std::map<std::string, KeyAction>;

enum class KeyBindingLevel { Menu, Window, Application, BuiltIn, None };

struct KeyBindingMatch {
    KeyBindingLevel level = KeyBindingLevel::None;
    const KeyAction* action = nullptr;  // Menu, Window and Application: the binding found
    std::string script;                 // BuiltIn: the page script of the edit shortcut
};

// How each level runs is the caller's: a menu binding clicks its item, a window binding runs on
// a task of its own, an application binding runs at once on the GUI thread.
KeyBindingMatch lookupKeyBinding(const KeyBindingMap& menu, const KeyBindingMap& window,
                                 const KeyBindingMap& application, const std::string& accelerator);

}  // namespace ruvo
