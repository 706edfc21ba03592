#include <array>
#include <cstdint>

#include "lexer/lexer.h"

namespace vevez {
namespace {

struct Keyword {
  std::string_view word;
  TokenKind::Tag tag;
  bool bool_value = false;  // for BoolLit
};

// The keyword table; `str` and `string` share a kind, true and false are BoolLit.
constexpr Keyword kKeywords[] = {
#define VEVEZ_KEYWORD(word, kind) {word, TokenKind::kind},
#define VEVEZ_KEYWORD_BOOL(word, value) {word, TokenKind::BoolLit, value},
#include "lexer/keywords.def"
};
static_assert(std::size(kKeywords) == 72);

// The reverse lookup walks the words in this order and returns the first match;
// each kind has one word here.
constexpr std::string_view kKeywordTexts[] = {
#define VEVEZ_KEYWORD(word, kind) word,
#define VEVEZ_KEYWORD_ALIAS(word, kind)
#include "lexer/keywords.def"
};
static_assert(std::size(kKeywordTexts) == 71);

// A perfect hash of a word's length, first two and last letters into 1024
// slots: one probe and one compare per word. The multiplier is searched for
// when the table is built, so a change to the list keeps it collision-free.
constexpr uint32_t kSlots = 1024;

constexpr uint32_t keyword_hash(std::string_view w, uint32_t multiplier) {
  const uint32_t letters = static_cast<uint32_t>(static_cast<unsigned char>(w[0])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(w[1])) << 8 |
                           static_cast<unsigned char>(w[w.size() - 1]);
  return ((letters ^ static_cast<uint32_t>(w.size()) << 24) * multiplier) >> 22;
}

struct KeywordIndex {
  uint32_t multiplier = 0;
  std::array<uint8_t, kSlots> slot{};  // 1 + the keyword's position, 0 for none
  constexpr KeywordIndex() {
    for (uint32_t m = 0x9E3779B1u;; m += 2) {
      std::array<uint8_t, kSlots> table{};
      bool clash = false;
      for (uint8_t i = 0; i < std::size(kKeywords) && !clash; ++i) {
        uint8_t& s = table[keyword_hash(kKeywords[i].word, m)];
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
constexpr KeywordIndex kIndex;

TokenKind make_kind(const Keyword& k) {
  return k.tag == TokenKind::BoolLit ? TokenKind::bool_lit(k.bool_value) : TokenKind(k.tag);
}

}  // namespace

std::optional<TokenKind> lookup_keyword(std::string_view word) {
  // Every keyword is 2 to 8 bytes long.
  if (word.size() < 2 || word.size() > 8) return std::nullopt;
  const uint8_t s = kIndex.slot[keyword_hash(word, kIndex.multiplier)];
  if (s == 0) return std::nullopt;
  const Keyword& k = kKeywords[s - 1];
  if (k.word != word) return std::nullopt;
  return make_kind(k);
}

std::optional<std::string_view> keyword_text(const TokenKind& kind) {
  for (std::string_view word : kKeywordTexts) {
    if (auto k = lookup_keyword(word); k && *k == kind) return word;
  }
  return std::nullopt;
}

}  // namespace vevez
