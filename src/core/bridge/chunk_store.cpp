#include "core/bridge/chunk_store.h"

namespace ruvo::bridge {

std::shared_ptr<PendingChunks> ChunkStore::findOrCreate(const std::string& id, int64_t total, Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mu_);
    auto& slot = records_[id];
    if (!slot) slot = std::make_shared<PendingChunks>(total, now);
    return slot;
}

void ChunkStore::removeIfSame(const std::string& id, const std::shared_ptr<PendingChunks>& record) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = records_.find(id);
    if (it != records_.end() && it->second == record) records_.erase(it);
}

Result<std::optional<std::string>> ChunkStore::add(const std::string& id, int64_t total, int64_t index,
                                                   std::string bytes, Clock::time_point now) {
    std::shared_ptr<PendingChunks> record = findOrCreate(id, total, now);

    std::unique_lock<std::mutex> lock(record->mu);
    if (record->claimed) {
        // The record was completed (a repeated chunk arrived late) and is on its way out:
        // this chunk belongs to a new body under the same id.
        lock.unlock();
        removeIfSame(id, record);
        return add(id, total, index, std::move(bytes), now);
    }
    if (record->total != total) {
        lock.unlock();
        removeIfSame(id, record);
        return Error("inconsistent chunk total");
    }
    record->size += bytes.size();
    record->chunks[index] = std::move(bytes);
    if (record->size > kMaxAssembledBytes) {
        lock.unlock();
        removeIfSame(id, record);
        return Error("assembled body too large");
    }
    if (static_cast<int64_t>(record->chunks.size()) < record->total) return std::optional<std::string>();
    record->claimed = true;
    lock.unlock();

    removeIfSame(id, record);

    lock.lock();
    size_t length = 0;
    for (const auto& [i, chunk] : record->chunks) length += chunk.size();
    std::string body;
    body.reserve(length);
    // The map is ordered and holds exactly the indices 0 to total - 1. Each chunk is let go as
    // soon as it is copied, so the body is held about once, not twice, at the peak.
    for (auto& [i, chunk] : record->chunks) {
        body += chunk;
        std::string().swap(chunk);
    }
    record->chunks.clear();
    return std::optional<std::string>(std::move(body));
}

void ChunkStore::dropOlderThan(Clock::time_point cutoff) {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = records_.begin(); it != records_.end();) {
        // createdAt never changes after construction, so reading it needs no record lock.
        if (it->second->createdAt < cutoff)
            it = records_.erase(it);
        else
            ++it;
    }
}

size_t ChunkStore::pending() const {
    std::lock_guard<std::mutex> lock(mu_);
    return records_.size();
}

}  // namespace ruvo::bridge
