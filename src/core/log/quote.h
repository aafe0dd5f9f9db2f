// Quoting of keys and values in the shell's own log lines (format A).
//
// A text stays bare when a reader can split the line on spaces and "=" without ambiguity and
// every character shows up as itself; anything else is written in double quotes with escapes,
// so that odd bytes in a URL or a path can never forge a second record or hide in the terminal.
#pragma once

#include <string>
#include <string_view>

namespace ruvo::log {

// True when `text` must be quoted: it is empty or holds a space, "=", a double quote, a control
// character, a non-printing or white-space character, or bytes that are not valid UTF-8. A
// backslash alone does not force quoting.
bool needsQuoting(std::string_view text);

// `text` in double quotes: \" and \\, the named escapes \a \b \f \n \r \t \v, \xXX for other
// ASCII control characters and for each byte of an invalid UTF-8 sequence, \uXXXX (or
// \UXXXXXXXX beyond the basic plane) for other non-printing characters.
std::string quote(std::string_view text);

// `text` unchanged, or quoted when it needs it.
std::string quoteIfNeeded(std::string_view text);

}  // namespace ruvo::log
