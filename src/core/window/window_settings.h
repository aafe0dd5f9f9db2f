// The settings record of a window and the defaults that apply to unset fields.
//
// A window copies its settings when it is created; the record is plain data so that start-up
// can build it and unit tests can check the defaults without a toolkit.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "core/window/key_bindings.h"

namespace ruvo {

enum class StartState { Normal, Minimised, Maximised, Fullscreen };
enum class BackgroundType { Solid, Transparent, Translucent };
enum class InitialPosition { Centred, Absolute };

struct Rgba {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

struct WindowSettings {
    std::string name;                 // "" -> "window-<id>"
    std::string title;                // "" -> the name
    int width = 0;                    // 0 -> 800
    int height = 0;                   // 0 -> 600
    int minWidth = 0, minHeight = 0;  // 0: no minimum
    int maxWidth = 0, maxHeight = 0;  // 0: no maximum
    bool resizable = true;
    bool frameless = false;
    bool alwaysOnTop = false;
    StartState startState = StartState::Normal;
    InitialPosition initialPosition = InitialPosition::Centred;
    int x = 0, y = 0;    // used with InitialPosition::Absolute
    std::string screen;  // "" -> the window's own monitor
    bool hidden = false;
    std::string url;  // "" -> "/"
    std::string html, js, css;
    double zoom = 0;  // 0 -> 1.0
    Rgba background;
    BackgroundType backgroundType = BackgroundType::Solid;
    bool enableFileDrop = false;
    std::map<std::string, std::string> permissions;  // permission kind -> decision ("deny" refuses)
    KeyBindingMap keyBindings;                       // accelerator -> action, run on a task of its own
    bool devTools = false;
    bool openInspectorOnStart = false;
    bool hideOnFocusLost = false;
    bool hideOnEscape = false;
    bool allowSimpleEventEmit = false;
    int gpuPolicy = 0;   // 2: never accelerate; anything else: always
    int debounceMs = 0;  // move and resize event debounce; 0 -> 50 ms
};

inline constexpr int kDefaultWidth = 800;
inline constexpr int kDefaultHeight = 600;
inline constexpr std::chrono::milliseconds kDefaultDebounce{50};

// "window-<id>" unless the settings name the window.
std::string windowName(const WindowSettings& settings, uint32_t id);

// The settings with every unset field replaced by its default (name, title, size, URL, zoom).
WindowSettings withDefaults(WindowSettings settings, uint32_t id);

// The debounce delay of move and resize events.
std::chrono::milliseconds debounceDelay(const WindowSettings& settings);

// The shell's one window on the server's web UI at `url`.
WindowSettings mainWindowSettings(std::string url);

}  // namespace ruvo
