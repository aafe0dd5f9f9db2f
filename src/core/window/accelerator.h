// Key presses as accelerator strings ("Ctrl+Shift+Z"), the form key bindings are looked up by.
//
// Only keys of the key-name table produce a string: letters, a fixed set of punctuation, editing
// and navigation keys, the Japanese input keys and F1 to F24. Digits, space, keypad keys and the
// rest do not, so Ctrl+1 has no accelerator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo::keys {

// GDK modifier mask bits that take part (all others, Caps Lock among them, are ignored).
inline constexpr uint32_t kShiftMask = 1u << 0;
inline constexpr uint32_t kControlMask = 1u << 2;
inline constexpr uint32_t kAltMask = 1u << 3;
inline constexpr uint32_t kSuperMask = 1u << 26;

// The lower-case name of a GDK key value, or nothing when the key is not in the table.
std::optional<std::string_view> keyName(uint32_t keyval);

// The modifier names in ascending byte order, then the key name in upper case, joined with "+".
std::optional<std::string> accelerator(uint32_t keyval, uint32_t modifierMask);

// The page script of a built-in edit shortcut ("Ctrl+Z" undo, "Ctrl+Shift+Z" redo), or nothing.
std::optional<std::string> builtInEditScript(std::string_view accelerator);

}  // namespace ruvo::keys
