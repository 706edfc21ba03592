#pragma once
// Shared by the grammar files: error propagation and the nesting guard.

#include <algorithm>
#include <span>
#include <utility>

#include "parser/parser.h"

namespace vevez {

inline Err<ParseError> fail(ParseError e) { return Err<ParseError>{std::move(e)}; }

#define VEVEZ_PARSE_CAT2(a, b) a##b
#define VEVEZ_PARSE_CAT(a, b) VEVEZ_PARSE_CAT2(a, b)

// `PARSE_TRY(auto x, parse_expr());` declares x from a successful result, or
// returns the error to the caller.
#define PARSE_TRY(decl, expr)                                              \
  auto VEVEZ_PARSE_CAT(parse_try_, __LINE__) = (expr);                     \
  if (!VEVEZ_PARSE_CAT(parse_try_, __LINE__).ok())                         \
    return fail(std::move(VEVEZ_PARSE_CAT(parse_try_, __LINE__)).error()); \
  decl = std::move(VEVEZ_PARSE_CAT(parse_try_, __LINE__)).value()

// Passes an error on and drops a successful value.
#define PARSE_CHECK(expr)                                                                             \
  do {                                                                                                \
    if (auto parse_check_ = (expr); !parse_check_.ok()) return fail(std::move(parse_check_).error()); \
  } while (0)

inline constexpr int kMaxDepthLinks = Parser::kMaxNesting * Parser::kLinksPerLevel;

// One level of recursion; the caller checks exceeded() and reports.
class NestingGuard {
 public:
  explicit NestingGuard(Parser& parser) : parser_(parser) {
    parser_.depth_ += Parser::kLinksPerLevel;
    parser_.peak_ = std::max(parser_.peak_, parser_.depth_);
  }
  ~NestingGuard() { parser_.depth_ -= Parser::kLinksPerLevel; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool exceeded() const { return parser_.depth_ > kMaxDepthLinks; }

 private:
  Parser& parser_;
};

// The links of one operator or postfix chain, each a level of the tree; they
// count until the chain is complete. A chain stands on its first operand, so it
// starts at that tree's height (HeightProbe): a finished chain inside the
// operand, `((a + b + ...) + c + ...)`, still counts in the tree above it.
class ChainGuard {
 public:
  explicit ChainGuard(Parser& parser, int height = 0) : parser_(parser), links_(height) {
    parser_.depth_ += height;
    parser_.peak_ = std::max(parser_.peak_, parser_.depth_);
  }
  ~ChainGuard() { parser_.depth_ -= links_; }
  ChainGuard(const ChainGuard&) = delete;
  ChainGuard& operator=(const ChainGuard&) = delete;
  // Adds a link; false when the chain has grown too deep.
  bool add_link() {
    ++links_;
    ++parser_.depth_;
    parser_.peak_ = std::max(parser_.peak_, parser_.depth_);
    return parser_.depth_ <= kMaxDepthLinks;
  }

 private:
  Parser& parser_;
  int links_;
};

// How deep, in links, the tree read while it lives may be: the deepest the
// count went, above where it stood at the start.
class HeightProbe {
 public:
  explicit HeightProbe(Parser& parser)
      : parser_(parser), base_(parser.depth_), outer_peak_(std::exchange(parser.peak_, parser.depth_)) {}
  ~HeightProbe() { parser_.peak_ = std::max(outer_peak_, parser_.peak_); }
  HeightProbe(const HeightProbe&) = delete;
  HeightProbe& operator=(const HeightProbe&) = delete;
  int height() const { return parser_.peak_ - base_; }

 private:
  Parser& parser_;
  int base_;
  int outer_peak_;
};

inline Box<Expr> box(Expr e) { return std::make_unique<Expr>(std::move(e)); }

// A list being read, kept on a stack that the parser reuses, so that each
// finished list is allocated once at its exact size instead of growing.
// Nested lists of the same kind stack above it and are gone before it grows.
template <class T>
class ScratchList {
 public:
  explicit ScratchList(std::vector<T>& stack) : stack_(stack), mark_(stack.size()) {}
  ~ScratchList() { stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(mark_), stack_.end()); }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  void push(T&& value) { stack_.push_back(std::move(value)); }
  std::vector<T> take() {
    auto first = stack_.begin() + static_cast<std::ptrdiff_t>(mark_);
    return std::vector<T>(std::make_move_iterator(first), std::make_move_iterator(stack_.end()));
  }
  CompactList<T> take_compact() { return CompactList<T>::moved_from(std::span<T>(stack_).subspan(mark_)); }

 private:
  std::vector<T>& stack_;
  size_t mark_;
};

// Gives back the room a list grew beyond its length: the tree keeps it to the end.
template <class T>
void fit(std::vector<T>& list) {
  if (list.capacity() > list.size()) list.shrink_to_fit();
}

inline bool is_type_keyword(TokenKind::Tag tag) { return tag >= TokenKind::KwI8 && tag <= TokenKind::KwVoid; }

// Only keyword kinds (and `true`/`false`) have a keyword word; asking first
// spares the word lookup for names, literals and punctuation.
inline bool may_have_keyword_text(TokenKind::Tag tag) {
  return (tag >= TokenKind::KwI8 && tag <= TokenKind::KwMacro) || tag == TokenKind::BoolLit;
}

}  // namespace vevez
