// The one boundary where a failure escaping a body of work becomes the panic report. Pool tasks,
// C callbacks (signal handlers, main-loop sources) and the few threads of the shell's own all run
// their bodies through it, so an exception never unwinds into a C library's frames and never
// vanishes with a thread.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include "core/log/log.h"

namespace ruvo::log {

// Runs `fn` and answers what it answers; an exception escaping it ends the process through
// panic(), whose stack trace then starts at this boundary.
template <class Fn>
auto panicOnEscape(Fn&& fn) noexcept -> std::invoke_result_t<Fn> {
    try {
        return std::forward<Fn>(fn)();
    } catch (const std::exception& e) {
        panic(e.what());
    } catch (...) {
        panic("unknown exception");
    }
}

}  // namespace ruvo::log
