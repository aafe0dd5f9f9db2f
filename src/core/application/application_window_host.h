// The application as its windows see it: the window layer sits below the application and the
// page-facing objects, so a window reaches them only through WindowHost.
#pragma once

#include <string>

#include "core/window/window_host.h"

namespace ruvo::application {

class Application;

class ApplicationWindowHost final : public WindowHost {
public:
    explicit ApplicationWindowHost(Application& app) : app_(app) {}

    void waitForActivation() override;
    void postWindowEvent(uint32_t windowId, uint32_t eventId) override;
    bool postWindowMessage(uint32_t windowId, std::string message) override;
    void postKeyEvent(uint32_t windowId, std::string accelerator) override;
    void nativeWindowBuilt(uint32_t windowId) override;
    void nativeWindowDestroyed(uint32_t windowId) override;
    void forgetWindow(uint32_t windowId) override;
    [[nodiscard]] const KeyBindingMap& keyBindings() override;
    void emitEvent(std::string name, std::string sender) override;
    [[nodiscard]] std::string coreScript(bool enableFileDrop, bool frameless, bool resizable) override;
    void openInBrowser(std::string url) override;

private:
    Application& app_;
};

}  // namespace ruvo::application
