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

// Every stride-th code point from first to last maps to itself plus delta.
struct CaseRun {
  uint32_t first;
  uint32_t last;
  uint32_t stride;
  int32_t delta;
};

// A mapping to two or three code points; unused places are 0.
struct CaseLong {
  uint32_t code_point;
  uint32_t mapped[3];
};

#include "support/unicode_tables.inc"

template <size_t N>
bool in_table(const CodePointRange (&table)[N], char32_t c) {
  const auto* it = std::upper_bound(std::begin(table), std::end(table), static_cast<uint32_t>(c),
                                    [](uint32_t v, const CodePointRange& r) { return v < r.first; });
  return it != std::begin(table) && static_cast<uint32_t>(c) <= std::prev(it)->last;
}

template <size_t R, size_t L>
void append_mapped(std::u32string& out, char32_t c, const CaseRun (&runs)[R], const CaseLong (&longs)[L]) {
  const auto cp = static_cast<uint32_t>(c);
  const auto* lng = std::lower_bound(std::begin(longs), std::end(longs), cp,
                                     [](const CaseLong& m, uint32_t v) { return m.code_point < v; });
  if (lng != std::end(longs) && lng->code_point == cp) {
    for (uint32_t u : lng->mapped) {
      if (u != 0) out += static_cast<char32_t>(u);
    }
    return;
  }
  const auto* run =
      std::upper_bound(std::begin(runs), std::end(runs), cp, [](uint32_t v, const CaseRun& r) { return v < r.first; });
  if (run != std::begin(runs)) {
    const CaseRun& r = *std::prev(run);
    if (cp <= r.last && (cp - r.first) % r.stride == 0) {
      out += static_cast<char32_t>(static_cast<int64_t>(cp) + r.delta);
      return;
    }
  }
  out += c;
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

bool is_upper_case(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  return in_table(kUppercase, c);
}

void append_upper(std::u32string& out, char32_t c) {
  if (c < 0x80) {
    out += c >= U'a' && c <= U'z' ? static_cast<char32_t>(c - U'a' + U'A') : c;
    return;
  }
  append_mapped(out, c, kUpperRuns, kUpperLong);
}

void append_lower(std::u32string& out, char32_t c) {
  if (c < 0x80) {
    out += c >= U'A' && c <= U'Z' ? static_cast<char32_t>(c - U'A' + U'a') : c;
    return;
  }
  append_mapped(out, c, kLowerRuns, kLowerLong);
}

}  // namespace vevez::unicode
