#include "support/unicode.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vevez::unicode {
namespace {

struct CodePointRange {
  uint32_t first;
  uint32_t last;
};

#include "support/unicode_tables.inc"

template <size_t N>
bool in_table(const CodePointRange (&table)[N], char32_t c) {
  const auto* it = std::upper_bound(std::begin(table), std::end(table), static_cast<uint32_t>(c),
                                    [](uint32_t v, const CodePointRange& r) { return v < r.first; });
  return it != std::begin(table) && static_cast<uint32_t>(c) <= std::prev(it)->last;
}

}  // namespace

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return in_table(kAlphabetic, c);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return in_table(kNumeric, c);
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return in_table(kWhiteSpace, c);
}

bool is_grapheme_extend(char32_t c) {
  if (c < 0x300) return false;
  return in_table(kGraphemeExtend, c);
}

bool is_printable(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7F;
  return in_table(kPrintable, c);
}

}  // namespace vevez::unicode
