#include "core/log/stack_trace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ruvo::log {

namespace {

struct FreeDeleter {
    // The RAII owner of what C calls hand back from malloc.
    void operator()(void* p) const { std::free(p); }  // NOLINT(cppcoreguidelines-no-malloc)
};

std::string demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, FreeDeleter> out(abi::__cxa_demangle(name, nullptr, nullptr, &status));
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

std::string frameName(void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0) return "??";
    if (info.dli_sname != nullptr) return demangle(info.dli_sname);
    char buf[64];
    const auto offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
    std::snprintf(buf, sizeof buf, "+0x%zx", static_cast<size_t>(offset));  // within the object file
    return std::string("?? (") + (info.dli_fname != nullptr ? info.dli_fname : "?") + buf + ")";
}

}  // namespace

std::string captureStack(int skip, int maxFrames) {
    if (maxFrames <= 0) return {};
    // One more for this function's own frame.
    std::vector<void*> frames(static_cast<size_t>(skip + maxFrames + 1));
    const int n = backtrace(frames.data(), static_cast<int>(frames.size()));
    std::string out;
    for (int i = skip + 1; i < n; ++i) {
        // Every frame past the first holds a return address, which points just after the call;
        // after a call to a function that never returns that can already be the next function,
        // so the byte before it is looked up instead.
        auto* address = static_cast<char*>(frames[static_cast<size_t>(i)]) - 1;
        out += frameName(address);
        out += "\n\tat ?:0\n";
    }
    return out;
}

}  // namespace ruvo::log
