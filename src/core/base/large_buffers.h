// Buffers of half a megabyte and more, kept for reuse between the calls that carry large values.
//
// A value of megabytes passes through a few buffers on its way: the slices of a request body are
// read into one, the body is put together in another, and a stored value read back is read into a
// third, which the engine then copies from. Memory the process has not touched before costs the
// system a page fault for every 4 KiB of it, and on a virtual machine that is most of what such a
// call costs: measured, a fresh 3 MiB buffer filled cost 8 ms, the same buffer filled again 0.2 ms.
// Large allocations go straight to their own mappings (see main.cpp), so every one of them was
// fresh. So the few large buffers a call lets go of are kept here and the next large call takes
// them over, pages and all.
//
// At most kMaxKept buffers are kept, each between kMinKept and kMaxCapacity, whatever the number
// of threads: a call of 64 MB keeps nothing, and the memory kept is bounded by what the largest
// recent calls used at once anyway. Once no large call has come for kIdleRelease, a timer on the
// default main context (the GUI thread's loop) frees them: a shell left open after one large call
// does not hold its megabytes for the rest of the session. Safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace ruvo::large_buffers {

// Smaller buffers are the allocator's business; larger ones are given back to the system.
inline constexpr size_t kMinKept = 512u << 10;
inline constexpr size_t kMaxCapacity = 8u << 20;
inline constexpr size_t kMaxKept = 2;
inline constexpr std::chrono::seconds kIdleRelease{10};

// An empty string with room for at least `capacity` bytes: the smallest kept buffer that has it
// and is at most twice as large (a larger one is left for a larger call), else a new one
// reserved for exactly that.
std::string take(size_t capacity);

// Offers a string whose bytes are no longer needed. Kept (its bytes wiped, then emptied) when its
// capacity lies between kMinKept and kMaxCapacity, replacing a smaller kept one when kMaxKept are
// kept already; freed otherwise.
void giveBack(std::string buffer);

// The capacities of the kept buffers added up.
size_t keptCapacity();

// Frees every kept buffer.
void releaseAll();

// What the timer does: frees every kept buffer when none was taken or given back in the
// kIdleRelease before `now`. Answers false once it has (the timer then ends), true while a recent
// use keeps them (the timer looks again later).
bool releaseIdle(std::chrono::steady_clock::time_point now);

}  // namespace ruvo::large_buffers
