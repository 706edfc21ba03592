#pragma once
// Unicode character properties the front end needs, from generated tables.

#include <string>

namespace vevez::unicode {

bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No.
bool is_numeric(char32_t c);
bool is_white_space(char32_t c);
bool is_grapheme_extend(char32_t c);
// Assigned and not a control, format, surrogate, private-use or separator
// character (the plain space counts as printable).
bool is_printable(char32_t c);
// The Uppercase property (capital letters, and the few symbols and letter-like
// forms Unicode counts as upper case).
bool is_upper_case(char32_t c);

// Appends the full upper case of c: one to three code points ("ß" gives "SS"),
// c itself when it has none. Mappings that depend on context or language are
// not applied.
void append_upper(std::u32string& out, char32_t c);
// The same for the full lower case ("İ" gives "i" and a combining dot; a
// final sigma stays "σ").
void append_lower(std::u32string& out, char32_t c);

}  // namespace vevez::unicode
