// The desktop's colour scheme as its settings portal tells it ("org.freedesktop.appearance"
// "color-scheme": 0 no preference, 1 prefer dark, 2 prefer light), read once and followed as the
// desktop switches, so that the window's own parts, the page's prefers-color-scheme and the
// page's dark-mode query always agree.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>

namespace ruvo::page_objects {

// Whether a colour-scheme value, as the portal's Read answers it (a variant, possibly in a
// variant) or as SettingChanged carries it, prefers dark. Nothing for a value of another type.
std::optional<bool> prefersDarkFromValue(GVariant* value);

// The same for the parameters of the portal's SettingChanged signal ("(ssv)"): nothing unless
// they are about the colour scheme.
std::optional<bool> prefersDarkFromChange(GVariant* parameters);

// Follows the portal's colour scheme on the session bus. Reports the scheme once it is read and
// on every change, on the thread whose main context was the default when it started (the GUI
// thread). Without a portal it reports nothing, so nothing changes. Stops when destroyed.
class ColourSchemeWatch {
public:
    using Report = std::function<void(bool preferDark)>;
    // Nothing when there is no session bus.
    static std::unique_ptr<ColourSchemeWatch> start(Report report);
    ~ColourSchemeWatch();
    ColourSchemeWatch(const ColourSchemeWatch&) = delete;
    ColourSchemeWatch& operator=(const ColourSchemeWatch&) = delete;

private:
    struct State;
    explicit ColourSchemeWatch(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace ruvo::page_objects
