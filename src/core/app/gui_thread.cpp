#include "core/app/gui_thread.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "core/log/log.h"

namespace ruvo {

namespace {

std::thread::id g_guiThread;
std::atomic<bool> g_loopEnded{false};

// One lock and condition for every waiting runOnGuiThread: completions are rare enough that
// a shared wake-up costs nothing, and markLoopEnded can wake all waiters at once.
std::mutex g_waitMutex;
std::condition_variable g_waitCv;

struct Job {
    std::function<void()> fn;
    std::atomic<bool> claimed{false};  // whoever sets it first runs fn
    bool done = false;                 // guarded by g_waitMutex
};

void runGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log::panic(e.what());
    } catch (...) {
        log::panic("unknown exception");
    }
}

gboolean dispatchJob(gpointer data) {
    auto* holder = static_cast<std::shared_ptr<Job>*>(data);
    const std::shared_ptr<Job>& job = *holder;
    if (!job->claimed.exchange(true)) {
        runGuarded(job->fn);
        {
            std::lock_guard<std::mutex> lock(g_waitMutex);
            job->done = true;
        }
        g_waitCv.notify_all();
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
    if (!g_loopEnded.load()) queue(job);
    std::unique_lock<std::mutex> lock(g_waitMutex);
    g_waitCv.wait(lock, [&] { return job->done || g_loopEnded.load(); });
    if (job->done) return;
    lock.unlock();
    // The loop is gone: nobody else will run it, so the caller does, once.
    if (!job->claimed.exchange(true)) runGuarded(job->fn);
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
    {
        std::lock_guard<std::mutex> lock(g_waitMutex);
        g_loopEnded.store(true);
    }
    g_waitCv.notify_all();
}

bool loopEnded() { return g_loopEnded.load(); }

}  // namespace ruvo
