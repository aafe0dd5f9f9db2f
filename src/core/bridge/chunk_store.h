// Reassembly of request bodies that the page sends in chunks.
//
// The page cuts bodies above 512 KiB into slices and sends each with the same chunk id, its
// index and the total count. Slices may arrive in any order and on different worker tasks, so
// the store is a map under its own lock, each record has a lock of its own, and a record is
// created with an insert-if-absent step so that two racing first chunks share one record.
//
// Each slice is appended to the body as soon as the ones before it are there (the page sends
// them in order), and let go: the body is held once, not once in slices and again whole, and the
// slice that completes it adds only its own bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/result.h"

namespace ruvo::bridge {

using Clock = std::chrono::steady_clock;

// The header that names the body a chunk belongs to.
inline constexpr const char* kChunkIdHeader = "x-quarn-chunk-id";

// One body being reassembled.
struct PendingChunks {
    PendingChunks(int64_t total, Clock::time_point createdAt) : total(total), createdAt(createdAt) {}

    std::mutex mu;  // guards the fields below but total and createdAt
    // Slices 0 to ends.size() - 1, in order; ends[i] is where slice i ends in it.
    std::string body;
    std::vector<size_t> ends;
    std::map<int64_t, std::string> ahead;  // slices that came before their turn
    const int64_t total;
    uint64_t size = 0;  // every accepted length, a repeated index counted again
    // Set by the chunk that completed the body; a late repeat of a chunk then starts afresh
    // rather than dispatching the same body twice.
    bool claimed = false;
    const Clock::time_point createdAt;
};

class ChunkStore {
public:
    static constexpr int64_t kMaxChunks = 1024;
    static constexpr size_t kMaxChunkBytes = 1048576;
    // The slice size the page's runtime library cuts bodies into.
    static constexpr size_t kSliceBytes = 524288;
    static constexpr uint64_t kMaxAssembledBytes = 67108864;

    // Adds one chunk whose total and index were already checked. Answers the whole body when
    // this chunk completed it, nullopt while chunks are missing. "inconsistent chunk total" and
    // "assembled body too large" remove the record (the error text is the bare message).
    Result<std::optional<std::string>> add(const std::string& id, int64_t total, int64_t index, std::string bytes,
                                           Clock::time_point now);

    // Drops every record created before `cutoff`.
    void dropOlderThan(Clock::time_point cutoff);

    [[nodiscard]] size_t pending() const;

private:
    std::shared_ptr<PendingChunks> findOrCreate(const std::string& id, int64_t total, Clock::time_point now);
    // Puts one slice into its record's body, or aside until the slices before it are there.
    // Called with the record's lock held. Answers the slice's buffer when its bytes were
    // copied into the body, for reuse (see large_buffers.h); empty when the slice was kept aside.
    static std::string place(PendingChunks& record, int64_t index, std::string bytes);
    // Removes the record under `id` only when it is still `record`: a newer body may have
    // taken the id meanwhile.
    void removeIfSame(const std::string& id, const std::shared_ptr<PendingChunks>& record);

    mutable std::mutex mu_;  // guards records_
    std::unordered_map<std::string, std::shared_ptr<PendingChunks>> records_;
};

}  // namespace ruvo::bridge
