// A pool of byte buffers for reading request bodies, safe for concurrent use.
//
// Most runtime requests are small, so reusing their buffers saves an allocation per call. A
// buffer that grew past kMaxPooledCapacity is dropped on release instead of kept, so that one
// very large request does not hold its memory for the rest of the process.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace ruvo::bridge {

class BufferPool {
public:
    static constexpr size_t kMaxPooledCapacity = 524288;
    // Idle buffers kept at most; more releases than that are simply freed.
    static constexpr size_t kMaxIdle = 64;

    // An empty buffer, possibly with capacity left from an earlier use.
    std::string acquire();
    void release(std::string buffer);

    [[nodiscard]] size_t idle() const;

private:
    mutable std::mutex mu_;  // guards idle_
    std::vector<std::string> idle_;
};

}  // namespace ruvo::bridge
