// Primary expressions: literals, interpolated strings, names, enum paths,
// struct, map and array literals, generic calls, closures and the keyword forms.
#include <algorithm>

#include "parser/parser_internal.h"

namespace vevez {
namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// Most `<` after a name compare. A type-argument list holds only these tokens
// and ends with a `>` that its own `<`s leave at depth 0, so a scan that meets
// anything else first proves the speculative read would fail, and skips it.
bool list_token(TokenKind::Tag t) {
  return t == TokenKind::Ident || (t >= TokenKind::KwI8 && t <= TokenKind::KwVoid) || t == TokenKind::KwAuto ||
         t == TokenKind::KwFun || t == TokenKind::KwFlux || t == TokenKind::LParen || t == TokenKind::RParen ||
         t == TokenKind::Colon || t == TokenKind::Comma || t == TokenKind::LBracket || t == TokenKind::RBracket ||
         t == TokenKind::Question;
}

// `${name}` and `${a.b.c}` are most of what strings interpolate. For such a
// text (ASCII names that are no keywords, joined by dots, nothing else) this
// builds the nodes that lexing and parsing it would give, spans included;
// anything else is left to the full road.
std::optional<Expr> simple_path(std::string_view text, uint64_t base, NameTable& names) {
  constexpr size_t kMaxSegments = 16;
  size_t ends[kMaxSegments];
  size_t count = 0;
  size_t i = 0;
  while (true) {
    const size_t begin = i;
    if (i >= text.size() || !is_name_start(text[i])) return std::nullopt;
    while (i < text.size() && is_name_char(text[i])) ++i;
    if (lookup_keyword(text.substr(begin, i - begin))) return std::nullopt;
    if (count == kMaxSegments) return std::nullopt;
    ends[count++] = i;
    if (i == text.size()) break;
    if (text[i] != '.') return std::nullopt;
    ++i;
  }
  const Span first{base, base + ends[0]};
  Expr e{IdentExpr{names.intern(text.substr(0, ends[0]))}, first};
  for (size_t k = 1; k < count; ++k) {
    const size_t begin = ends[k - 1] + 1;
    // The token after the name: the next dot, or the end of the text.
    const Span after =
        k + 1 < count ? Span{base + ends[k], base + ends[k] + 1} : Span{base + text.size(), base + text.size()};
    e = Expr{FieldExpr{box(std::move(e)), names.intern(text.substr(begin, ends[k] - begin))},
             Span::merge(first, after)};
  }
  return e;
}

}  // namespace

ParseResult<Expr> Parser::parse_primary() {
  const Span start = current_span();
  const TokenKind& tok = peek();
  switch (tok.tag()) {
    case TokenKind::IntLit: {
      Expr e{IntLitExpr{tok.int_value()}, start};
      advance();
      return e;
    }
    case TokenKind::FloatLit: {
      Expr e{FloatLitExpr{tok.float_value()}, start};
      advance();
      return e;
    }
    case TokenKind::StringLit: {
      Expr e{StringLitExpr{names_.intern(tok.text())}, start};
      advance();
      return e;
    }
    case TokenKind::CharLit: {
      Expr e{CharLitExpr{tok.char_value()}, start};
      advance();
      return e;
    }
    case TokenKind::BoolLit: {
      Expr e{BoolLitExpr{tok.bool_value()}, start};
      advance();
      return e;
    }
    case TokenKind::KwNull: advance(); return Expr{NullExpr{}, start};
    case TokenKind::StringInterpLit: return parse_interp();
    case TokenKind::Ident: return parse_name();
    case TokenKind::KwFun: return parse_lambda();
    case TokenKind::LParen: {
      // Parentheses leave no node: the inner expression keeps its own span.
      advance();
      PARSE_TRY(Expr inner, parse_expr());
      PARSE_CHECK(expect(TokenKind::RParen, ")"));
      return inner;
    }
    case TokenKind::LBrace: return parse_map_lit();
    case TokenKind::LBracket: return parse_array_lit();
    default: break;
  }

  // The keyword forms and `&` recurse without passing through parse_expr.
  NestingGuard guard(*this);
  if (guard.exceeded()) return fail(nesting_too_deep());
  switch (tok.tag()) {
    case TokenKind::KwAwait: {
      advance();
      PARSE_TRY(Expr operand, parse_cast());
      return Expr{AwaitExpr{box(std::move(operand))}, Span::merge(start, current_span())};
    }
    case TokenKind::Amp: {
      advance();
      PARSE_TRY(Expr operand, parse_cast());
      return Expr{AddressOfExpr{box(std::move(operand))}, Span::merge(start, current_span())};
    }
    case TokenKind::KwSpawn: {
      advance();
      PARSE_TRY(Expr call, parse_postfix());
      if (call.kind() != ExprKind::Call) {
        return fail(ParseError::unexpected("a function call, as in `spawn f(x)`", peek(), call.span));
      }
      return Expr{SpawnExpr{box(std::move(call))}, Span::merge(start, current_span())};
    }
    case TokenKind::KwAlloc: {
      advance();
      PARSE_CHECK(expect(TokenKind::Lt, "< depois de alloc"));
      PARSE_TRY(TypeExpr ty, parse_type());
      PARSE_CHECK(expect(TokenKind::Gt, "> a fechar o tipo do alloc"));
      PARSE_CHECK(expect(TokenKind::LParen, "( depois de alloc<T>"));
      PARSE_TRY(Expr count, parse_expr());
      PARSE_CHECK(expect(TokenKind::RParen, ") a fechar o alloc"));
      return Expr{AllocExpr{std::move(ty), box(std::move(count))}, Span::merge(start, current_span())};
    }
    case TokenKind::KwPeek:
    case TokenKind::KwUntrack: {
      const std::string_view word = tok.is(TokenKind::KwPeek) ? "peek" : "untrack";
      advance();
      PARSE_CHECK(expect(TokenKind::LParen, "( depois de " + std::string(word)));
      PARSE_TRY(Expr operand, parse_expr());
      PARSE_CHECK(expect(TokenKind::RParen, ") a fechar o " + std::string(word)));
      return Expr{PeekUntrackExpr{box(std::move(operand))}, Span::merge(start, current_span())};
    }
    default: return fail(unexpected("expressão"));
  }
}

bool Parser::could_be_type_args(uint64_t lt) const {
  // Past this many tokens the speculative read decides (it is bounded by the
  // nesting limit), so long runs of names and commas stay linear.
  constexpr uint64_t kScanLimit = 256;
  const uint64_t end = lt + 1 + kScanLimit;
  uint64_t depth = 0;
  for (uint64_t i = lt + 1; i < end; ++i) {
    if (!tokens_.has(i)) return false;
    const TokenKind::Tag t = tokens_[i].kind.tag();
    if (t == TokenKind::Gt) {
      if (depth == 0) return true;
      --depth;
    } else if (t == TokenKind::Lt) {
      ++depth;
    } else if (!list_token(t)) {
      return false;
    }
  }
  return tokens_.has(end);
}

// A name, `Enum::Variant`, `f<T>` before a call, or a struct literal.
ParseResult<Expr> Parser::parse_name() {
  const Span start = current_span();
  std::string name(peek().text());
  if (next_is(TokenKind::ColonColon)) {
    advance();
    PARSE_CHECK(expect(TokenKind::ColonColon, "::"));
    if (!at(TokenKind::Ident)) return fail(ParseError::of_kind(ParseErrorKind::InvalidExpression, current_span()));
    std::string variant(advance().text());
    return Expr{EnumPathExpr{std::move(name), std::move(variant)}, Span::merge(start, current_span())};
  }
  advance();
  const uint64_t after_name = pos_;
  std::vector<TypeExpr> type_args;
  if (at(TokenKind::Lt) && could_be_type_args(pos_)) {
    // Type arguments count only before `{` or `(`; otherwise `<` compares.
    // A read that is dropped builds nothing, so its depth is forgotten too.
    const int peak_before = peak_;
    std::optional<std::vector<TypeExpr>> args = parse_generic_args();
    if (args && at(TokenKind::LParen)) {
      // The call itself is read by parse_postfix.
      return Expr{GenericCallExpr{box(Expr{IdentExpr{names_.intern(name)}, start}), std::move(*args)},
                  Span::merge(start, current_span())};
    }
    if (args && at(TokenKind::LBrace)) {
      type_args = std::move(*args);
    } else {
      seek(after_name);
      peak_ = peak_before;
    }
  }
  if (at(TokenKind::LBrace)) return parse_struct_lit(std::move(name), std::move(type_args), start);
  return Expr{IdentExpr{names_.intern(name)}, start};
}

// Fields are separated by commas; line breaks may stand after `{`, after a comma
// and before `}` only.
ParseResult<Expr> Parser::parse_struct_lit(std::string name, std::vector<TypeExpr> type_args, Span start) {
  advance();
  skip_newlines();
  std::vector<FieldInit> fields;
  while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
    PARSE_TRY(std::string field, expect_member_name("nome do campo"));
    PARSE_CHECK(expect(TokenKind::Colon, ":"));
    PARSE_TRY(Expr value, parse_expr());
    fields.push_back(FieldInit{names_.intern(field), std::move(value)});
    if (!eat(TokenKind::Comma)) {
      skip_newlines();
      if (!at(TokenKind::RBrace)) break;
    }
    skip_newlines();
  }
  PARSE_CHECK(expect(TokenKind::RBrace, "}"));
  return Expr{StructLitExpr{std::move(name), std::move(type_args), std::move(fields)},
              Span::merge(start, current_span())};
}

// A bare name or keyword before `:` is a string key: `{name: 1}` keys "name".
ParseResult<Expr> Parser::parse_map_lit() {
  const Span start = current_span();
  advance();
  skip_newlines();
  std::vector<MapEntry> entries;
  while (!at(TokenKind::RBrace) && !at(TokenKind::Eof)) {
    std::optional<Expr> key;
    if (next_is(TokenKind::Colon)) {
      if (at(TokenKind::Ident)) {
        key = Expr{StringLitExpr{names_.intern(peek().text())}, current_span()};
        advance();
      } else if (std::optional<std::string_view> word =
                     may_have_keyword_text(peek().tag()) ? keyword_text(peek()) : std::nullopt) {
        key = Expr{StringLitExpr{names_.intern(*word)}, current_span()};
        advance();
      }
    }
    if (!key) {
      PARSE_TRY(key, parse_expr());
    }
    PARSE_CHECK(expect(TokenKind::Colon, ":"));
    PARSE_TRY(Expr value, parse_expr());
    entries.push_back(MapEntry{std::move(*key), std::move(value)});
    if (!eat(TokenKind::Comma)) {
      skip_newlines();
      if (!at(TokenKind::RBrace)) break;
    }
    skip_newlines();
  }
  PARSE_CHECK(expect(TokenKind::RBrace, "}"));
  return Expr{MapLitExpr{std::move(entries)}, Span::merge(start, current_span())};
}

// Unlike struct and map literals, line breaks may also stand before a comma.
ParseResult<Expr> Parser::parse_array_lit() {
  const Span start = current_span();
  advance();
  skip_newlines();
  ScratchList<Expr> elements(expr_stack_);
  while (!at(TokenKind::RBracket) && !at(TokenKind::Eof)) {
    PARSE_TRY(Expr element, parse_expr());
    elements.push(std::move(element));
    skip_newlines();
    if (!eat(TokenKind::Comma)) break;
    skip_newlines();
  }
  PARSE_CHECK(expect(TokenKind::RBracket, "]"));
  return Expr{ArrayLitExpr{elements.take()}, Span::merge(start, current_span())};
}

// Each `${...}` text is lexed and parsed on its own. Its tokens are moved to
// where the text stands in the file, so nodes and errors inside it carry file
// positions; lexical errors there are not reported.
ParseResult<Expr> Parser::parse_interp() {
  const Span start = current_span();
  const std::vector<InterpPart>& parts = advance().parts();
  std::vector<InterpSegment> segments;
  segments.reserve(parts.size());
  for (const InterpPart& part : parts) {
    if (part.kind == InterpPart::Literal) {
      segments.push_back(InterpSegment{part.text});
      continue;
    }
    const uint64_t base = offset_ + part.start;
    if (std::optional<Expr> path = simple_path(part.text, base, names_)) {
      segments.push_back(InterpSegment{box(std::move(*path))});
      continue;
    }
    std::vector<Token> tokens = lex(part.text).tokens;
    for (Token& t : tokens) {
      t.span = Span{t.span.start + base, t.span.end + base};
    }
    Parser inner(std::move(tokens));
    inner.offset_ = base;
    inner.depth_ = depth_;
    inner.peak_ = depth_;
    ParseResult<Expr> e = inner.parse_expr();
    peak_ = std::max(peak_, inner.peak_);
    // Errors that blocks inside the text recorded (a closure's body) belong to
    // this parse too; dropping them would let a broken source pass.
    for (ParseError& err : inner.errors_) errors_.push_back(std::move(err));
    if (!e.ok()) return fail(std::move(e).error());
    segments.push_back(InterpSegment{box(std::move(e).value())});
  }
  return Expr{InterpExpr{std::move(segments)}, Span::merge(start, current_span())};
}

// `fun (int x) : int { ... }` or `fun (x) => e`.
ParseResult<Expr> Parser::parse_lambda() {
  const Span start = current_span();
  if (!next_is(TokenKind::LParen) || is_fun_type_decl(pos_)) return fail(unexpected("expressão"));
  advance();
  PARSE_CHECK(expect(TokenKind::LParen, "("));
  LambdaExpr lambda;
  if (!at(TokenKind::RParen)) {
    while (!at(TokenKind::Eof)) {
      // A parameter may be a type and a name, a bare name, or a bare type.
      const int peak_before = peak_;
      ParseResult<TypeExpr> ty = parse_type();
      if (!ty.ok()) peak_ = peak_before;
      if (at(TokenKind::Ident)) {
        std::optional<TypeExpr> param_type;
        if (ty.ok()) param_type = std::move(ty).value();
        lambda.params.push_back(LambdaParam{std::string(advance().text()), std::move(param_type)});
      } else if (ty.ok() && ty->kind == TypeExprKind::Named) {
        lambda.params.push_back(LambdaParam{std::move(ty->name), std::nullopt});
      } else {
        lambda.params.push_back(LambdaParam{"_", std::nullopt});
      }
      if (!eat(TokenKind::Comma) || at(TokenKind::RParen)) break;
    }
  }
  PARSE_CHECK(expect(TokenKind::RParen, ")"));
  if (eat(TokenKind::Colon)) {
    PARSE_TRY(lambda.ret, parse_type());
  }
  if (at(TokenKind::LBrace)) {
    PARSE_TRY(lambda.body, parse_block());
  } else {
    PARSE_CHECK(expect(TokenKind::Arrow, "=>"));
    PARSE_TRY(Expr e, parse_expr());
    const Span span = e.span;
    lambda.body.span = span;
    lambda.body.stmts.push_back(Stmt{ReturnStmt{std::move(e)}, span});
  }
  return Expr{std::move(lambda), Span::merge(start, current_span())};
}

}  // namespace vevez
