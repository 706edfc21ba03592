#pragma once
// The recursive-descent parser: a token list into a Program, collecting parse
// errors (E0101-E0104) instead of stopping at them.
//
// Errors travel as return values; only the item loop and blocks record them and
// resume. The grammar functions are public so that tools and tests can parse a
// single type, expression or statement.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lexer/lexer.h"
#include "lexer/token.h"
#include "parser/ast.h"
#include "parser/name_table.h"
#include "parser/parse_error.h"
#include "parser/token_window.h"
#include "support/result.h"

namespace vevez {

template <class T>
using ParseResult = Result<T, ParseError>;

class Parser {
 public:
  // Deeper nesting than this (parentheses, prefix operators, nested literals,
  // closures and blocks, types) is reported instead of exhausting the stack.
  static constexpr int kMaxNesting = 256;
  // Operator and postfix chains (`a + b + ...`, `f()()...`) recurse only in the
  // tree they build, but every later walk (and the tree's destructor) recurses
  // through it; each link costs 1/kLinksPerLevel of a level. Eight keeps a
  // chain to about two thousand links: long concatenations still read, and the
  // later walks' frames, whose sum grows with the depth, stay bounded.
  static constexpr int kLinksPerLevel = 8;

  // Takes the lexer's tokens; a list that does not end with Eof gets one.
  explicit Parser(std::vector<Token> tokens);
  // Pulls tokens from the lexer as it reads and drops each item's tokens once
  // the item is read; the lexer must outlive the parser (and holds the lexical
  // errors afterwards).
  explicit Parser(Lexer& lexer);

  // The whole token list as a Program; never fails.
  Program parse_program() &&;

  // ---- cursor -------------------------------------------------------------
  // The current token; the cursor never moves past the final Eof.
  const TokenKind& peek() const { return current_->kind; }
  Span current_span() const { return current_->span; }
  bool at(TokenKind::Tag tag) const { return current_->kind.tag() == tag; }
  // Returns the current kind and moves on, except on the last token.
  const TokenKind& advance() {
    const TokenKind& kind = current_->kind;
    if (tokens_.has(pos_ + 1)) current_ = &tokens_[++pos_];
    return kind;
  }
  // Bare tags compare by tag; a kind with a payload compares its payload too.
  bool eat(TokenKind::Tag tag);
  bool eat(const TokenKind& kind);
  ParseResult<Span> expect(TokenKind::Tag tag, std::string_view expected);
  ParseResult<Span> expect(const TokenKind& kind, std::string_view expected);
  ParseResult<std::string> expect_ident(std::string_view expected);
  ParseResult<std::string> expect_string_literal(std::string_view expected);
  void skip_newlines() {
    while (at(TokenKind::Newline)) advance();
  }
  uint64_t pos() const { return pos_; }
  // The errors recorded by blocks so far (parse_program hands them on).
  const std::vector<ParseError>& errors() const { return errors_; }

  // ---- grammar ------------------------------------------------------------
  ParseResult<TypeExpr> parse_type();

  ParseResult<Expr> parse_expr();
  ParseResult<Expr> parse_cast();
  ParseResult<Expr> parse_unary();
  ParseResult<Expr> parse_postfix();
  ParseResult<Expr> parse_primary();
  // A speculative `<T, ...>`; absent (position not restored) when it does not read.
  std::optional<std::vector<TypeExpr>> parse_generic_args();
  // An identifier, or a keyword other than `void` and `auto` spelled as its word.
  ParseResult<std::string> expect_member_name(std::string_view expected);

  ParseResult<Stmt> parse_stmt();
  ParseResult<StmtBlock> parse_block();
  ParseResult<StmtData> parse_for();
  ParseResult<std::vector<MatchArm>> parse_match();

  ParseResult<Item> parse_item();
  ParseResult<FunDecl> parse_fun_decl(std::vector<Annotation> annotations);
  ParseResult<std::vector<Param>> parse_params();
  ParseResult<std::pair<std::vector<std::string>, std::vector<TypeParamBound>>> parse_generic_params();
  ParseResult<std::vector<Annotation>> parse_annotations();

  // ---- lookahead (never moves, never fails) ----------------------------------
  // The index just after the tokens of one written type starting at i.
  uint64_t skip_balanced(uint64_t i) const;
  // At a `fun` token: is this the function type of a declared variable, as in
  // `fun(int) : int f`?
  bool is_fun_type_decl(uint64_t i) const;

 private:
  friend class NestingGuard;
  friend class ChainGuard;
  friend class HeightProbe;

  TokenKind::Tag tag_at(uint64_t i) const { return tokens_.has(i) ? tokens_[i].kind.tag() : TokenKind::Eof; }
  bool next_is(TokenKind::Tag tag) const { return tag_at(pos_ + 1) == tag; }
  bool at_word(std::string_view word) const { return at(TokenKind::Ident) && peek().text() == word; }
  // The index after the closer that matches the opener at i, if any.
  std::optional<uint64_t> after_matching(uint64_t i, TokenKind::Tag open, TokenKind::Tag close) const;
  const std::vector<uint32_t>& match_table(TokenKind::Tag open, TokenKind::Tag close) const;
  bool declaration_lookahead() const;
  // The index after the `[]` and `?` suffixes of a type that start at i.
  uint64_t skip_type_suffixes(uint64_t i) const;
  // At the `<` after a name: can a type-argument list start here at all?
  bool could_be_type_args(uint64_t lt) const;

  ParseError unexpected(std::string_view expected) const;
  ParseError nesting_too_deep() const;

  // Expressions.
  ParseResult<Expr> parse_expr_rest(Expr e, Span start);
  ParseResult<Expr> parse_binary(int min_level);
  // The chains after a first operand whose tree is `height` links deep.
  ParseResult<Expr> parse_binary_rest(Expr lhs, Span start, int min_level, int height);
  ParseResult<Expr> parse_cast_rest(Expr e, Span start, int height);
  ParseResult<Expr> parse_postfix_rest(Expr e, Span start, int height);
  ParseResult<CompactList<Expr>> parse_call_args();
  ParseResult<Expr> parse_name();
  ParseResult<Expr> parse_struct_lit(std::string name, std::vector<TypeExpr> type_args, Span start);
  ParseResult<Expr> parse_map_lit();
  ParseResult<Expr> parse_array_lit();
  ParseResult<Expr> parse_interp();
  ParseResult<Expr> parse_lambda();

  // Statements.
  ParseResult<StmtData> parse_var_decl(bool is_const, bool is_flux);
  ParseResult<StmtData> parse_if();
  ParseResult<std::vector<Expr>> parse_watch_list();

  // Items.
  ParseResult<ItemData> parse_item_kind(std::vector<Annotation>& annotations, Span start);
  ParseResult<ItemData> parse_global(bool is_const, bool is_flux);
  ParseResult<ItemData> parse_extern_fun();
  ParseResult<ItemData> parse_struct(std::vector<Annotation> annotations);
  ParseResult<ItemData> parse_enum(std::vector<Annotation> annotations);
  ParseResult<ItemData> parse_trait();
  ParseResult<ItemData> parse_impl(const std::vector<Annotation>& annotations);
  ParseResult<ItemData> parse_import();
  TypeExpr void_here() const { return TypeExpr{TypeExprKind::Void, current_span(), 0, {}, {}}; }

  // Mutable: a lookahead reads more tokens without changing what is parsed.
  mutable TokenWindow tokens_;
  std::vector<ParseError> errors_;
  // Every name and literal text of the tree, one shared text each.
  NameTable names_;
  uint64_t pos_ = 0;
  // The token at pos_, which the cursor reads several times per token: it stays
  // put until the window releases its chunk, which never happens to the
  // chunk holding the cursor.
  const Token* current_ = nullptr;
  // Moves the cursor back to a token already read.
  void seek(uint64_t pos) {
    pos_ = pos;
    current_ = &tokens_[pos];
  }
  // Nesting so far, in links: kLinksPerLevel per level of recursion.
  int depth_ = 0;
  // The deepest depth_ reached since the innermost HeightProbe began.
  int peak_ = 0;
  // Added to the positions inside interpolated strings of these tokens: non-zero
  // for the parser of a `${...}` text, whose tokens are moved to where the text
  // stands in the file.
  uint64_t offset_ = 0;
  // For each `(` (and each `<`), the index after its match, 0 when it has none;
  // built on the first long scan so that lookaheads stay linear overall.
  mutable std::vector<uint32_t> paren_matches_;
  mutable std::vector<uint32_t> angle_matches_;
  // Stacks behind ScratchList (parser_internal.h).
  std::vector<Stmt> stmt_stack_;
  std::vector<Expr> expr_stack_;
};

// Lexes nothing: the caller has lexed and decided about lexical errors.
inline Program parse_tokens(std::vector<Token> tokens) { return Parser(std::move(tokens)).parse_program(); }

}  // namespace vevez
