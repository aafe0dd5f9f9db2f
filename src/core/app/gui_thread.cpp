#include "core/app/gui_thread.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "core/base/tasks.h"

namespace ruvo {

namespace {

std::thread::id g_guiThread;
std::atomic<bool> g_loopEnded{false};

// A queued function. Each waiting runOnGuiThread sleeps on its own job's condition, so a
// finished job wakes exactly its caller: with a shared condition every completion woke every
// waiter, which made a burst of N concurrent bridge calls cost N^2 wake-ups.
struct Job {
    std::function<void()> fn;
    std::atomic<bool> claimed{false};  // whoever sets it first runs fn
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;  // guarded by mu
};

// The jobs that callers are waiting for, so that markLoopEnded can wake each of them.
std::mutex g_waitingMutex;
std::unordered_set<Job*> g_waiting;

// A failure escaping a GUI function is a panic, as for any task body.
void runGuarded(const std::function<void()>& fn) { runTaskBody(fn); }

gboolean dispatchJob(gpointer data) {
    auto* holder = static_cast<std::shared_ptr<Job>*>(data);
    const std::shared_ptr<Job>& job = *holder;
    if (!job->claimed.exchange(true)) {
        runGuarded(job->fn);
        {
            std::lock_guard<std::mutex> lock(job->mu);
            job->done = true;
        }
        job->cv.notify_one();
    }
    return G_SOURCE_REMOVE;
}

void destroyJob(gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); }

void queue(const std::shared_ptr<Job>& job) {
    g_idle_add_full(gui_priority::kDispatch, dispatchJob, new std::shared_ptr<Job>(job), destroyJob);
}

}  // namespace

void markGuiThread() { g_guiThread = std::this_thread::get_id(); }

bool onGuiThread() { return std::this_thread::get_id() == g_guiThread; }

void runOnGuiThread(std::function<void()> fn) {
    if (onGuiThread()) {
        runGuarded(fn);
        return;
    }
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    {
        std::lock_guard<std::mutex> lock(g_waitingMutex);
        g_waiting.insert(job.get());
    }
    if (!g_loopEnded.load()) queue(job);
    {
        std::unique_lock<std::mutex> lock(job->mu);
        job->cv.wait(lock, [&] { return job->done || g_loopEnded.load(); });
    }
    {
        std::lock_guard<std::mutex> lock(g_waitingMutex);
        g_waiting.erase(job.get());
    }
    if (job->claimed.exchange(true)) {
        // The GUI thread took it before the loop ended and is running it: wait for the end.
        std::unique_lock<std::mutex> lock(job->mu);
        job->cv.wait(lock, [&] { return job->done; });
        return;
    }
    // The loop is gone: nobody else will run it, so the caller does, once.
    runGuarded(job->fn);
}

void postToGuiThread(std::function<void()> fn) {
    if (onGuiThread()) {
        runGuarded(fn);
        return;
    }
    if (g_loopEnded.load()) return;
    auto job = std::make_shared<Job>();
    job->fn = std::move(fn);
    queue(job);
}

void markLoopEnded() {
    g_loopEnded.store(true);
    std::lock_guard<std::mutex> lock(g_waitingMutex);
    for (Job* job : g_waiting) {
        // Taking the job's lock orders the flag before the waiter's predicate check.
        { std::lock_guard<std::mutex> jobLock(job->mu); }
        job->cv.notify_one();
    }
}

bool loopEnded() { return g_loopEnded.load(); }

}  // namespace ruvo
