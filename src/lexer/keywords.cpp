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

// Keywords bucketed by first letter; every keyword starts with a lowercase ASCII letter.
struct KeywordIndex {
  std::array<std::array<uint8_t, 12>, 26> bucket{};
  std::array<uint8_t, 26> size{};
  constexpr KeywordIndex() {
    for (uint8_t i = 0; i < std::size(kKeywords); ++i) {
      int b = kKeywords[i].word[0] - 'a';
      bucket[b][size[b]++] = i;
    }
  }
};
constexpr KeywordIndex kIndex;

TokenKind make_kind(const Keyword& k) {
  return k.tag == TokenKind::BoolLit ? TokenKind::bool_lit(k.bool_value) : TokenKind(k.tag);
}

}  // namespace

std::optional<TokenKind> lookup_keyword(std::string_view word) {
  if (word.size() < 2 || word.size() > 8 || word[0] < 'a' || word[0] > 'z') return std::nullopt;
  int b = word[0] - 'a';
  for (uint8_t n = 0; n < kIndex.size[b]; ++n) {
    const Keyword& k = kKeywords[kIndex.bucket[b][n]];
    // Lengths first: most candidates differ there, and the rest is a short compare.
    if (k.word.size() != word.size()) continue;
    bool same = true;
    for (size_t i = 1; i < word.size(); ++i) {
      if (k.word[i] != word[i]) {
        same = false;
        break;
      }
    }
    if (same) return make_kind(k);
  }
  return std::nullopt;
}

std::optional<std::string_view> keyword_text(const TokenKind& kind) {
  for (std::string_view word : kKeywordTexts) {
    if (auto k = lookup_keyword(word); k && *k == kind) return word;
  }
  return std::nullopt;
}

}  // namespace vevez
