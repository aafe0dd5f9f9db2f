#include "core/bridge/chunk_store.h"

#include <algorithm>
#include <utility>

#include "core/base/large_buffers.h"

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
    if (record->size > kMaxAssembledBytes) {
        lock.unlock();
        removeIfSame(id, record);
        return Error("assembled body too large");
    }
    // The next slice (of this body or the next) may be read into the same buffer.
    large_buffers::giveBack(place(*record, index, std::move(bytes)));
    if (static_cast<int64_t>(record->ends.size()) < record->total) return std::optional<std::string>();
    record->claimed = true;
    lock.unlock();

    removeIfSame(id, record);

    lock.lock();
    std::vector<size_t>().swap(record->ends);
    return std::optional<std::string>(std::move(record->body));
}

std::string ChunkStore::place(PendingChunks& record, int64_t index, std::string bytes) {
    auto& ends = record.ends;
    const auto at = static_cast<size_t>(index);
    if (at < ends.size()) {
        // A repeat of a slice already in the body replaces it there: the last one sent counts.
        const size_t start = at == 0 ? 0 : ends[at - 1];
        const size_t oldLength = ends[at] - start;
        record.body.replace(start, oldLength, bytes);
        for (size_t i = at; i < ends.size(); ++i) ends[i] = ends[i] - oldLength + bytes.size();
        return bytes;
    }
    if (at > ends.size()) {
        // Read into a buffer sized for a whole slice; one set aside for a while keeps only what
        // it holds.
        bytes.shrink_to_fit();
        record.ahead[index] = std::move(bytes);
        return {};
    }
    if (ends.empty()) {
        // Room for as many slices of this size as the body has, so that it is not copied as it
        // grows; pages beyond what is written are never touched. (An empty string's capacity is
        // that of its inline buffer, not zero: the first slice in place is what says "new".)
        record.body = large_buffers::take(static_cast<size_t>(std::min<uint64_t>(
            static_cast<uint64_t>(bytes.size()) * static_cast<uint64_t>(record.total), kMaxAssembledBytes)));
    }
    record.body += bytes;
    ends.push_back(record.body.size());
    // Slices that were waiting for this one follow it.
    for (auto next = record.ahead.find(static_cast<int64_t>(ends.size())); next != record.ahead.end();
         next = record.ahead.find(static_cast<int64_t>(ends.size()))) {
        record.body += next->second;
        ends.push_back(record.body.size());
        record.ahead.erase(next);
    }
    return bytes;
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
