#include <cstdint>

#include "lexer/keyword_table.h"
#include "lexer/lexer.h"

namespace vevez {
namespace {

using keywords::Keyword;
using keywords::kKeywords;

// The reverse lookup walks the words in this order and returns the first match;
// each kind has one word here.
constexpr std::string_view kKeywordTexts[] = {
#define VEVEZ_KEYWORD(word, kind) word,
#define VEVEZ_KEYWORD_ALIAS(word, kind)
#include "lexer/keywords.def"
};
static_assert(std::size(kKeywordTexts) == 71);

TokenKind make_kind(const Keyword& k) {
  return k.tag == TokenKind::BoolLit ? TokenKind::bool_lit(k.bool_value) : TokenKind(k.tag);
}

}  // namespace

std::optional<TokenKind> lookup_keyword(std::string_view word) {
  if (word.size() < keywords::kMinLength || word.size() > keywords::kMaxLength) return std::nullopt;
  const keywords::Keyword* k = keywords::find(keywords::packed(word), word.size());
  if (k == nullptr) return std::nullopt;
  return make_kind(*k);
}

std::optional<std::string_view> keyword_text(const TokenKind& kind) {
  for (std::string_view word : kKeywordTexts) {
    if (auto k = lookup_keyword(word); k && *k == kind) return word;
  }
  return std::nullopt;
}

}  // namespace vevez
