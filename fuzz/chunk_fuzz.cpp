// Fuzz target for chunk headers and reassembly. The input is a script of chunks: each record is
// "id-byte total index length" in text, one per line, followed by `length` bytes of data. The
// headers go through the same decimal reader the transport uses; accepted chunks go into a
// store, and every body it completes must be exactly the chunks of that id in index order.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/bridge/chunk_store.h"
#include "core/bridge/request_decoding.h"
#include "fuzz_check.h"

using namespace ruvo;
using ruvo::fuzz::check;

namespace {

std::string_view nextField(std::string_view& line) {
    const size_t space = line.find(' ');
    std::string_view field = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    bridge::ChunkStore store;
    // What the store should hold per id: the total of its first chunk and the chunks by index.
    struct Model {
        int64_t total;
        std::map<int64_t, std::string> chunks;
    };
    std::map<std::string, Model> model;
    const auto now = bridge::Clock::now();

    while (!rest.empty()) {
        const size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        const std::string_view idField = nextField(line);
        const auto total = bridge::parseDecimal(nextField(line));
        const auto index = bridge::parseDecimal(nextField(line));
        const auto length = bridge::parseDecimal(line);
        if (!length.ok() || *length < 0) continue;
        const size_t take = std::min<size_t>(static_cast<size_t>(*length), rest.size());
        std::string bytes(rest.substr(0, take));
        rest.remove_prefix(take);
        // The transport's header checks: a total of 1..kMaxChunks and an index below it.
        if (!total.ok() || !index.ok() || *total < 1 || *total > bridge::ChunkStore::kMaxChunks || *index < 0 ||
            *index >= *total)
            continue;

        const std::string id = "c" + std::string(idField.substr(0, 1));
        auto it = model.find(id);
        if (it == model.end()) it = model.emplace(id, Model{*total, {}}).first;
        auto added = store.add(id, *total, *index, bytes, now);
        if (it->second.total != *total) {
            check(!added.ok(), "a chunk with another total is refused");
            model.erase(it);
            continue;
        }
        it->second.chunks[*index] = bytes;
        check(added.ok(), "small consistent chunks are accepted");
        const bool complete = static_cast<int64_t>(it->second.chunks.size()) == *total;
        check(added->has_value() == complete, "a body completes exactly when every index has arrived");
        if (complete) {
            std::string expected;
            for (const auto& [i, part] : it->second.chunks) expected += part;
            check(**added == expected, "the body is the chunks in index order");
            model.erase(it);
        }
    }
    check(store.pending() == model.size(), "the store holds exactly the unfinished bodies");
    store.dropOlderThan(now + std::chrono::seconds(1));
    check(store.pending() == 0, "old records are dropped");
    return 0;
}
