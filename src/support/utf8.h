#pragma once
// UTF-8 encoding and decoding between source text and code points.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vevez::utf8 {

// Decodes text into code points; an ill-formed sequence becomes U+FFFD, one per
// offending byte, so decoding never fails.
std::vector<char32_t> decode(std::string_view text);
// Decodes into out, which has room for text.size() code points; returns the count.
size_t decode_into(std::string_view text, char32_t* out);

// Decodes the one sequence at text[i] (i < text.size()) as `decode` would and
// moves i past it: one byte for an ill-formed sequence, which reads as U+FFFD.
char32_t decode_next(std::string_view text, size_t& i);

// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

// Appends the UTF-8 form of c (an invalid scalar is written as U+FFFD).
void append(std::string& out, char32_t c);
std::string encode(const char32_t* begin, const char32_t* end);

// The text itself when well-formed, else with each ill-formed byte as U+FFFD:
// how file names and tool output are shown.
std::string lossy(std::string_view bytes);

// True when text is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid(std::string_view text);

// Number of code points in text (as `decode` would count them).
size_t count(std::string_view text);

// Byte offset of the code point with the given index, or text.size() past the end.
size_t byte_offset(std::string_view text, size_t char_index);

}  // namespace vevez::utf8
