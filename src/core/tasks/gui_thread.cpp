#include "core/tasks/gui_thread.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace ruvo {

namespace {

std::thread::id g_guiThread;

// A queued function. Each waiting runOnGuiThread sleeps on its own job's condition, so a
// finished job wakes exactly its caller: with a shared condition every completion woke every
// waiter, which made a burst of N concurrent bridge calls cost N^2 wake-ups.
struct Job {
    std::function<void()> fn;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;    // guarded by mu
    bool notRun = false;  // guarded by mu: the loop ended before the GUI thread got to it
};

// Guards everything below: the loop state, the jobs that callers wait for, and parked work.
std::mutex g_mu;
bool g_loopEnded = false;
std::unordered_set<std::shared_ptr<Job>> g_waiting;
// Never destroyed: what is parked after the last loop's end stays until the process is gone,
// rather than being released by static destructors while the toolkit is being torn down.
std::vector<std::function<void()>>& g_parked = *new std::vector<std::function<void()>>;  // NOLINT

void finish(Job& job, bool ran) {
    {
        std::lock_guard<std::mutex> lock(job.mu);
        job.done = true;
        job.notRun = !ran;
    }
    job.cv.notify_one();
}

// Releases parked functions on the GUI thread, outside the lock: their captures may be engine
// objects, and releasing those may run arbitrary destructors.
void releaseParked() {
    std::vector<std::function<void()>> parked;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        parked.swap(g_parked);
    }
}

struct SourceBody {
    std::function<void()> fn;
};

gboolean runSourceOnce(gpointer data) {
    inCallback([&] { static_cast<SourceBody*>(data)->fn(); });
    return G_SOURCE_REMOVE;
}

void deleteSourceBody(gpointer data) {
    delete static_cast<SourceBody*>(data);  // NOLINT(cppcoreguidelines-owning-memory)
}

}  // namespace

void markGuiThread() {
    g_guiThread = std::this_thread::get_id();
}

bool onGuiThread() {
    return std::this_thread::get_id() == g_guiThread;
}

#ifndef NDEBUG
void assertGuiThreadFailed(const char* function) {
    log::panic(std::string(function) + " called off the GUI thread");
}
#endif

unsigned addIdleSource(int priority, std::function<void()> fn) {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned by the source, freed by deleteSourceBody
    return g_idle_add_full(priority, runSourceOnce, new SourceBody{std::move(fn)}, deleteSourceBody);
}

unsigned addTimeoutSource(int priority, std::chrono::milliseconds delay, std::function<void()> fn) {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned by the source, freed by deleteSourceBody
    return g_timeout_add_full(priority, static_cast<guint>(delay.count()), runSourceOnce, new SourceBody{std::move(fn)},
                              deleteSourceBody);
}

GuiRun runOnGuiThread(std::function<void()> fn) {
    if (onGuiThread()) {
        inCallback(fn);
        return GuiRun::Ran;
    }
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    {
        std::lock_guard<std::mutex> lock(g_mu);
        if (g_loopEnded) return GuiRun::NotRun;
        g_waiting.insert(job);
    }
    addIdleSource(gui_priority::kDispatch, [job] {
        {
            std::lock_guard<std::mutex> lock(g_mu);
            // markLoopEnded has already answered this caller.
            if (g_waiting.erase(job) == 0) return;
        }
        inCallback(job->fn);
        job->fn = nullptr;  // released here, on the GUI thread, not by the caller
        finish(*job, true);
    });
    std::unique_lock<std::mutex> lock(job->mu);
    job->cv.wait(lock, [&] { return job->done; });
    // The function itself (and what it captured by value) stays with the job, which the GUI
    // thread's source or parked list releases.
    return job->notRun ? GuiRun::NotRun : GuiRun::Ran;
}

void postToGuiThread(std::function<void()> fn) {
    if (onGuiThread()) {
        inCallback(fn);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_mu);
        if (g_loopEnded) {
            g_parked.push_back(std::move(fn));
            return;
        }
    }
    addIdleSource(gui_priority::kDispatch, std::move(fn));
}

void markLoopStarting() {
    assertGuiThread();
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_loopEnded = false;
    }
    releaseParked();
}

void markLoopEnded() {
    assertGuiThread();
    std::unordered_set<std::shared_ptr<Job>> waiting;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_loopEnded = true;
        waiting.swap(g_waiting);
    }
    for (const auto& job : waiting) {
        // Its queued source still holds the job; if a later loop runs it, it finds the job
        // answered and does nothing. The function is released here, on the GUI thread.
        job->fn = nullptr;
        finish(*job, false);
    }
    releaseParked();
}

bool loopEnded() {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_loopEnded;
}

}  // namespace ruvo
