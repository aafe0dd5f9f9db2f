// The hand-off queue between the bus handler and the listener: payloads in arrival order, with
// room for one. A producer that finds it full waits for room, so a second launch's call is
// answered only once its payload is really queued.
#pragma once

#include <cstddef>
#include <string>

#include "core/tasks/bounded_queue.h"

namespace ruvo::instance {

using HandoffQueue = BoundedQueue<std::string>;

inline constexpr size_t kHandoffQueueCapacity = 1;

}  // namespace ruvo::instance
