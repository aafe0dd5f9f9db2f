// Quoting of keys and values in the shell's own log lines (format A).
//
// A text stays bare when a reader can split the line on spaces and "=" without ambiguity and
// every character shows up as itself; anything else is written in double quotes with escapes,
// so that odd bytes in a URL or a path can never forge a second record or hide in the terminal.
#pragma once

#include <cstddef>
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

// How much of a text that came from a page a log line carries.
inline constexpr size_t kPageTextLimit = 256;

// A text that came from a page (a message it posted, an address, a name, a dialog's text), as a
// log line writes it in either format: always quoted, so that it can neither end the line,
// forge attributes, nor reach the terminal as an escape sequence, and cut after `limit` bytes
// (at a character boundary) with the marker ...(cut, N bytes) after the closing quote, so that a
// page cannot make one line as long as it likes.
std::string pageText(std::string_view text, size_t limit = kPageTextLimit);

}  // namespace ruvo::log
