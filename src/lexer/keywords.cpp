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
    {"i8", TokenKind::KwI8}, {"i16", TokenKind::KwI16}, {"i32", TokenKind::KwI32},
    {"i64", TokenKind::KwI64}, {"i128", TokenKind::KwI128}, {"isize", TokenKind::KwISize},
    {"u8", TokenKind::KwU8}, {"u16", TokenKind::KwU16}, {"u32", TokenKind::KwU32},
    {"u64", TokenKind::KwU64}, {"u128", TokenKind::KwU128}, {"usize", TokenKind::KwUSize},
    {"f32", TokenKind::KwF32}, {"f64", TokenKind::KwF64}, {"byte", TokenKind::KwByte},
    {"short", TokenKind::KwShort}, {"int", TokenKind::KwInt}, {"long", TokenKind::KwLong},
    {"float", TokenKind::KwFloat}, {"double", TokenKind::KwDouble}, {"uint", TokenKind::KwUint},
    {"ulong", TokenKind::KwUlong}, {"bool", TokenKind::KwBool}, {"char", TokenKind::KwChar},
    {"string", TokenKind::KwString}, {"str", TokenKind::KwString}, {"void", TokenKind::KwVoid},
    {"if", TokenKind::KwIf}, {"else", TokenKind::KwElse}, {"for", TokenKind::KwFor},
    {"while", TokenKind::KwWhile}, {"do", TokenKind::KwDo}, {"break", TokenKind::KwBreak},
    {"continue", TokenKind::KwContinue}, {"return", TokenKind::KwReturn},
    {"match", TokenKind::KwMatch}, {"fun", TokenKind::KwFun}, {"async", TokenKind::KwAsync},
    {"await", TokenKind::KwAwait}, {"spawn", TokenKind::KwSpawn}, {"as", TokenKind::KwAs},
    {"parallel", TokenKind::KwParallel}, {"test", TokenKind::KwTest},
    {"struct", TokenKind::KwStruct}, {"enum", TokenKind::KwEnum}, {"const", TokenKind::KwConst},
    {"auto", TokenKind::KwAuto}, {"trait", TokenKind::KwTrait}, {"impl", TokenKind::KwImpl},
    {"inout", TokenKind::KwInout}, {"sink", TokenKind::KwSink}, {"flux", TokenKind::KwFlux},
    {"watch", TokenKind::KwWatch}, {"untrack", TokenKind::KwUntrack}, {"peek", TokenKind::KwPeek},
    {"batch", TokenKind::KwBatch}, {"cleanup", TokenKind::KwCleanup},
    {"alloc", TokenKind::KwAlloc}, {"init", TokenKind::KwInit}, {"import", TokenKind::KwImport},
    {"export", TokenKind::KwExport}, {"from", TokenKind::KwFrom}, {"extern", TokenKind::KwExtern},
    {"unsafe", TokenKind::KwUnsafe}, {"link", TokenKind::KwLink}, {"null", TokenKind::KwNull},
    {"asm", TokenKind::KwAsm}, {"try", TokenKind::KwTry}, {"catch", TokenKind::KwCatch},
    {"finally", TokenKind::KwFinally}, {"true", TokenKind::BoolLit, true},
    {"false", TokenKind::BoolLit, false},
};
static_assert(std::size(kKeywords) == 72);

// The reverse lookup walks the words in this order and returns the first match.
constexpr std::string_view kKeywordTextOrder[] = {
    "i8", "i16", "i32", "i64", "i128", "isize", "u8", "u16", "u32", "u64", "u128", "usize",
    "f32", "f64", "byte", "short", "int", "long", "float", "double", "uint", "ulong", "bool",
    "char", "string", "void", "if", "else", "for", "while", "do", "break", "continue", "return",
    "match", "fun", "as", "async", "await", "spawn", "parallel", "test", "struct", "trait",
    "inout", "sink", "impl", "enum", "const", "auto", "flux", "watch", "untrack", "peek", "batch",
    "cleanup", "alloc", "init", "asm", "import", "export", "from", "extern", "unsafe", "link",
    "null", "try", "catch", "finally", "true", "false",
};
static_assert(std::size(kKeywordTextOrder) == 71);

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
  for (std::string_view word : kKeywordTextOrder) {
    if (auto k = lookup_keyword(word); k && *k == kind) return word;
  }
  return std::nullopt;
}

}  // namespace vevez
