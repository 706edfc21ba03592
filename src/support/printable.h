#pragma once
// Text from a source or a file name made safe to put on a terminal: control
// characters could move the cursor or rewrite the screen, and bidirectional
// formatting characters can make a shown line read differently from the code.

#include <cstddef>
#include <string>
#include <string_view>

namespace vevez {

// Whether the code point is shown escaped: C0 controls other than tab, DEL,
// C1 controls, the direction controls (U+202A-U+202E, U+2066-U+2069) and the
// characters that show nothing (U+FEFF, U+200B, U+2028, ...).
bool needs_escape(char32_t c);

// Appends c as `\u{1b}` (lower-case hex, no leading zeros) when it needs an
// escape, else as itself; returns the number of columns written.
size_t append_printable(std::string& out, char32_t c);

// The text with every such character escaped; ill-formed UTF-8 bytes become U+FFFD.
std::string printable(std::string_view text);

// Cuts text longer than max_chars code points to its first max_chars and `…`.
std::string shortened(std::string_view text, size_t max_chars);

}  // namespace vevez
