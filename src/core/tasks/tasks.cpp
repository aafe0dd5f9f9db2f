#include "core/tasks/tasks.h"

#include <algorithm>
#include <exception>

#include "core/log/panic_guard.h"
#include "core/tasks/worker_pool.h"

namespace ruvo {

void runTaskBody(const std::function<void()>& fn) {
    log::panicOnEscape(fn);
}

WorkerPool& taskPool() {
    // Never destroyed: tasks may still be running while the process exits.
    static WorkerPool* pool = [] {
        WorkerPool::Limits limits;
        limits.core = std::max<size_t>(4, std::thread::hardware_concurrency());
        return new WorkerPool(limits);
    }();
    return *pool;
}

void spawnTask(std::function<void()> fn) {
    taskPool().post(std::move(fn));
}

}  // namespace ruvo
