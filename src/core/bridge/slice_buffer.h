// The buffer that the slices of a chunked body are read into on the GUI thread.
//
// A body above 512 KiB comes as slices of 512 KiB, one request after another; the scheme handler
// reads each slice whole on the GUI thread, and the chunk store copies it into the body being put
// together. A fresh buffer for every slice makes the system hand out and clear its pages again
// each time, which cost about as much as reading the slice. So between the slices of one body the
// GUI thread keeps the last slice's buffer and reads the next slice into it. The slice that
// completes a body gives its buffer back to the system, so nothing is kept between calls, and
// other threads never keep one, whatever the number of workers.
#pragma once

#include <cstddef>
#include <string>

namespace ruvo::bridge::slice_buffer {

// Buffers smaller than this are not worth keeping; larger than kMaxKept are not kept either
// (a slice is at most 1 MiB).
inline constexpr size_t kMinKept = 64u << 10;
inline constexpr size_t kMaxKept = (1u << 20) + (64u << 10);

// An empty buffer with room for at least `capacity` bytes: the kept one when the GUI thread asks
// and it is large enough, else a new one.
std::string take(size_t capacity);

// Offers a buffer whose bytes were used. Kept (emptied) when this is the GUI thread, none is kept
// yet and its capacity lies between kMinKept and kMaxKept; freed otherwise.
void giveBack(std::string buffer);

// The capacity of the kept buffer, 0 when none is kept or this is not the GUI thread.
size_t keptCapacity();

}  // namespace ruvo::bridge::slice_buffer
