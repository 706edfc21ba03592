#pragma once
// The keyword table and its perfect hash, shared by lookup_keyword and the
// lexer's identifier path, which looks a word up straight from the first
// bytes of the source it already holds in a register.

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "lexer/token.h"

namespace vevez::keywords {

struct Keyword {
  std::string_view word;
  TokenKind::Tag tag;
  bool bool_value = false;  // for BoolLit
};

// The keyword table; `str` and `string` share a kind, true and false are BoolLit.
inline constexpr Keyword kKeywords[] = {
#define VEVEZ_KEYWORD(word, kind) {word, TokenKind::kind},
#define VEVEZ_KEYWORD_BOOL(word, value) {word, TokenKind::BoolLit, value},
#include "lexer/keywords.def"
};
static_assert(std::size(kKeywords) == 72);

// Every keyword is 2 to 8 bytes long, so one 64-bit word holds it.
inline constexpr uint64_t kMinLength = 2;
inline constexpr uint64_t kMaxLength = 8;

// The first bytes of a word as one integer, the bytes past it zero, in the
// order a memcpy load of the text would give.
constexpr uint64_t packed(std::string_view w) {
  uint64_t v = 0;
  for (size_t i = 0; i < w.size() && i < 8; ++i) {
    const uint64_t b = static_cast<unsigned char>(w[i]);
    v |= std::endian::native == std::endian::little ? b << (8 * i) : b << (8 * (7 - i));
  }
  return v;
}

constexpr unsigned byte_of(uint64_t packed_word, uint64_t i) {
  return static_cast<unsigned>(
      (std::endian::native == std::endian::little ? packed_word >> (8 * i) : packed_word >> (8 * (7 - i))) & 0xFF);
}

// A perfect hash of a word's length, first two and last letters into 1024
// slots: one probe and one compare per word. The multiplier is searched for
// when the table is built, so a change to the list keeps it collision-free.
inline constexpr uint32_t kSlots = 1024;

constexpr uint32_t hash(uint64_t packed_word, uint64_t len, uint32_t multiplier) {
  const uint32_t letters = byte_of(packed_word, 0) << 16 | byte_of(packed_word, 1) << 8 | byte_of(packed_word, len - 1);
  return ((letters ^ static_cast<uint32_t>(len) << 24) * multiplier) >> 22;
}

struct Index {
  uint32_t multiplier = 0;
  std::array<uint8_t, kSlots> slot{};                  // 1 + the keyword's position, 0 for none
  std::array<uint64_t, std::size(kKeywords)> words{};  // each keyword packed
  constexpr Index() {
    for (size_t i = 0; i < std::size(kKeywords); ++i) words[i] = packed(kKeywords[i].word);
    for (uint32_t m = 0x9E3779B1u;; m += 2) {
      std::array<uint8_t, kSlots> table{};
      bool clash = false;
      for (uint8_t i = 0; i < std::size(kKeywords) && !clash; ++i) {
        uint8_t& s = table[hash(words[i], kKeywords[i].word.size(), m)];
        clash = s != 0;
        s = static_cast<uint8_t>(i + 1);
      }
      if (!clash) {
        multiplier = m;
        slot = table;
        return;
      }
    }
  }
};
inline constexpr Index kIndex;

// The keyword whose packed form is `packed_word` (a word of len bytes, 2 <= len
// <= 8, zero past them), or null. The length is compared too: a word may hold
// a NUL, which packs like the padding.
inline const Keyword* find(uint64_t packed_word, uint64_t len) {
  const uint8_t s = kIndex.slot[hash(packed_word, len, kIndex.multiplier)];
  if (s == 0 || kIndex.words[s - 1] != packed_word || kKeywords[s - 1].word.size() != len) return nullptr;
  return &kKeywords[s - 1];
}

}  // namespace vevez::keywords
