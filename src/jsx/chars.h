#pragma once
// The dialect's byte classes and trims. Identifier characters are ASCII only:
// a byte outside ASCII is never part of a name. "Trimmed" texts lose Unicode
// white space; the scanners' blanks are the five ASCII bytes below.

#include <string_view>

#include "support/white_space.h"

namespace vevez::jsx {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ident_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }
constexpr bool is_ident_start(char c) { return is_ascii_letter(c) || c == '_'; }
// Space, tab, line feed, form feed and carriage return (not vertical tab).
constexpr bool is_scan_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

inline std::string_view trim(std::string_view text) { return trim_white_space(text); }
inline std::string_view trim_end(std::string_view text) { return trim_white_space_end(text); }
inline std::string_view trim_start(std::string_view text) { return text.substr(skip_white_space(text, 0)); }

// Trims the scanners' five blanks only.
inline std::string_view trim_blanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && is_scan_blank(text[b])) ++b;
  while (e > b && is_scan_blank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Whether `word` stands at p and no identifier character follows it.
inline bool keyword_at(std::string_view text, size_t p, std::string_view word) {
  if (p > text.size() || text.substr(p).substr(0, word.size()) != word) return false;
  size_t after = p + word.size();
  return after >= text.size() || !is_ident_char(text[after]);
}

}  // namespace vevez::jsx
