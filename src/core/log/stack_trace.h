// Stack traces for the panic report.
#pragma once

#include <string>

namespace ruvo::log {

// The calling thread's stack as text, one frame per pair of lines:
//   <function name>\n\tat <file>:<line>\n
// `skip` frames next to the caller are left out (captureStack's own frame is always left out);
// at most `maxFrames` frames are written.
//
// Function names come from the dynamic symbol table (the executable is linked with -rdynamic)
// and are demangled; a frame without a symbol is named "??" followed by its object file and
// offset, so it can still be resolved by hand with addr2line. Source file and line are not
// available at run time without a DWARF reader, so they are written as "?:0".
std::string captureStack(int skip, int maxFrames);

}  // namespace ruvo::log
