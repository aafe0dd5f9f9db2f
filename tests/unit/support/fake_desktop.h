// A desktop that keeps everything in memory: the clipboard is a string, the screens a list the
// test fills, and dialogs answer what the test scripted, from a thread of their own as a person
// at the GUI thread would. It records what the handlers asked for.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/page_objects/desktop.h"
#include "core/window/window.h"

namespace ruvo::testing {

class FakeDesktop final : public page_objects::Desktop {
public:
    ~FakeDesktop() override {
        for (auto& t : answerers_) t.join();
    }

    // -- Clipboard --
    void setText(const std::string& text) override {
        record("setText:" + text);
        clipboard = text;
    }
    std::string text() override { return clipboard; }

    // -- Application --
    void hideAll() override { record("hideAll"); }
    void showAll() override { record("showAll"); }
    void quit() override { record("quit"); }

    // -- Screens --
    [[nodiscard]] const page_objects::ScreenList& screenList() const override { return screens; }
    std::shared_ptr<Window> currentWindow() override { return current; }
    std::optional<MonitorInfo> monitorOf(uint32_t windowId) override {
        auto it = monitors.find(windowId);
        if (it == monitors.end()) return std::nullopt;
        return it->second;
    }

    // -- Dialogs --
    void showMessage(const page_objects::MessageDialogPlan& plan, std::optional<uint32_t> attachTo,
                     std::function<void(std::optional<size_t>)> done) override {
        std::lock_guard<std::mutex> lock(mu_);
        plans.push_back(plan);
        attachments.push_back(attachTo);
        if (holdMessages) {
            heldMessages_.push_back(std::move(done));
            return;
        }
        answerers_.emplace_back([done = std::move(done), answer = messageAnswer] { done(answer); });
    }
    void chooseFiles(const page_objects::FileChooserRequest& request, std::optional<uint32_t> attachTo,
                     std::function<void(std::vector<std::string>)> done) override {
        std::lock_guard<std::mutex> lock(mu_);
        requests.push_back(request);
        attachments.push_back(attachTo);
        answerers_.emplace_back([done = std::move(done), answer = chooserAnswer] { done(answer); });
    }

    // With holdMessages set, message dialogs stay open until the test answers them.
    void answerHeld(size_t dialog, std::optional<size_t> chosen) {
        std::function<void(std::optional<size_t>)> done;
        {
            std::lock_guard<std::mutex> lock(mu_);
            done = heldMessages_.at(dialog);
        }
        done(chosen);
    }
    // The held dialogs go away without a word, as if their windows were torn down unanswered.
    void dropHeld() {
        std::vector<std::function<void(std::optional<size_t>)>> gone;
        {
            std::lock_guard<std::mutex> lock(mu_);
            gone.swap(heldMessages_);
        }
    }
    size_t shownMessages() {
        std::lock_guard<std::mutex> lock(mu_);
        return plans.size();
    }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mu_);
        return calls_;
    }

    std::string clipboard;
    page_objects::ScreenList screens;
    std::shared_ptr<Window> current;
    std::map<uint32_t, MonitorInfo> monitors;

    // What the next dialog answers: the index of the button, or the chosen paths.
    std::optional<size_t> messageAnswer;
    bool holdMessages = false;
    std::vector<std::string> chooserAnswer;
    // What the dialogs were asked to show.
    std::vector<page_objects::MessageDialogPlan> plans;
    std::vector<page_objects::FileChooserRequest> requests;
    std::vector<std::optional<uint32_t>> attachments;

private:
    void record(std::string call) {
        std::lock_guard<std::mutex> lock(mu_);
        calls_.push_back(std::move(call));
    }

    std::mutex mu_;
    std::vector<std::string> calls_;
    std::vector<std::thread> answerers_;
    std::vector<std::function<void(std::optional<size_t>)>> heldMessages_;
};

}  // namespace ruvo::testing
