// A window that records nothing and does nothing: the bridge tests only need an id, a name
// and an origin to resolve targets and check senders.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "core/window/window.h"

namespace ruvo::testing {

class TestWindow : public Window {
public:
    TestWindow(uint32_t id, std::string name, std::string origin = "https://ruvo.local")
        : id_(id), name_(std::move(name)), origin_(std::move(origin)) {}

    [[nodiscard]] uint32_t id() const override { return id_; }
    [[nodiscard]] std::string name() const override { return name_; }
    [[nodiscard]] std::string origin() const override { return origin_; }
    void restore() override {}
    void focus(const std::string&) override {}
    void executeScript(const std::string&) override {}
    void directScript(const std::string&) override {}
    void close() override {}

private:
    uint32_t id_;
    std::string name_;
    std::string origin_;
};

inline std::shared_ptr<TestWindow> makeWindow(uint32_t id, std::string name,
                                              std::string origin = "https://ruvo.local") {
    return std::make_shared<TestWindow>(id, std::move(name), std::move(origin));
}

}  // namespace ruvo::testing
