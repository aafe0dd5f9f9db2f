// The window operations that the toolkit-free core calls. The GTK window implements them (each
// marshals to the GUI thread itself and does nothing once the window is destroyed); unit tests
// implement them with a fake that records what was asked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace ruvo {

class Window {
public:
    virtual ~Window() = default;

    [[nodiscard]] virtual uint32_t id() const = 0;
    [[nodiscard]] virtual std::string name() const = 0;
    // scheme://host[:port] of the URL the window was created with ("" when it has none that
    // is http or https). Only requests from this origin may use the bridge.
    [[nodiscard]] virtual std::string origin() const = 0;

    // Un-minimise, else leave full screen, else un-maximise; waits for the GUI thread.
    virtual void restore() = 0;
    // Presents the window (raise and keyboard focus); waits for the GUI thread. A non-empty
    // `activationToken` is the launch's token (Wayland activation token or X11 startup id),
    // given to the toolkit first so that the desktop lets the window take the focus.
    virtual void focus(const std::string& activationToken) = 0;
    // Runs a script in the page once the page's runtime has reported ready; queued before.
    virtual void executeScript(const std::string& script) = 0;
    // Hands a script to the engine without the ready rule and without waiting.
    virtual void directScript(const std::string& script) = 0;
    // Starts the closing sequence.
    virtual void close() = 0;
};

// The application's windows by id, under a reader-writer lock.
class WindowRegistry {
public:
    void add(std::shared_ptr<Window> window);
    void remove(uint32_t id);
    void clear();
    [[nodiscard]] std::shared_ptr<Window> byId(uint32_t id) const;
    [[nodiscard]] std::shared_ptr<Window> byName(const std::string& name) const;
    // Any one open window, or null.
    [[nodiscard]] std::shared_ptr<Window> any() const;
    [[nodiscard]] std::vector<std::shared_ptr<Window>> all() const;
    [[nodiscard]] std::vector<uint32_t> ids() const;
    [[nodiscard]] bool empty() const;

    // The current window: the toolkit's active window (its id, from `activeId`), else the
    // window with id 1, else none.
    [[nodiscard]] std::shared_ptr<Window> current(const std::function<std::optional<uint32_t>()>& activeId) const;

private:
    mutable std::shared_mutex mu_;
    std::map<uint32_t, std::shared_ptr<Window>> windows_;
};

// Process-wide window ids, from 1.
uint32_t nextWindowId();

}  // namespace ruvo
