// Expressions by operator precedence, from assignment down to the postfix
// operators. Primaries are in parse_primary.cpp.
//
// Levels, loosest first:
//    1  = += -= *= /= **=        right-associative, in parse_expr
//    2  .. ..=                   at most one, in parse_expr
//    3  ||
//    4  ??
//    5  &&
//    6  == !=
//    7  < <= > >=, then `is`
//    8  & | ^ << >>
//    9  + -
//   10  * / % **                 3 to 10: left-associative, parse_binary
//   11  as                       parse_cast
//   12  prefix - ! ~             parse_unary
//   13  ++ -- call index . ?. ?  parse_postfix
#include <array>

#include "parser/parser_internal.h"

namespace vevez {
namespace {

constexpr int kComparisonLevel = 7;
constexpr int kEqualityLevel = 6;
constexpr int kLoosestBinary = 3;
constexpr int kTightestBinary = 10;

struct BinaryOperator {
  int level = 0;  // 0: not a binary operator
  BinOp op = BinOp::Add;
};

constexpr auto kBinaryOperators = [] {
  std::array<BinaryOperator, TokenKind::kCount> table{};
  table[TokenKind::Or] = {3, BinOp::Or};
  table[TokenKind::QuestionQuestion] = {4, BinOp::Coalesce};
  table[TokenKind::And] = {5, BinOp::And};
  table[TokenKind::Eq] = {6, BinOp::Eq};
  table[TokenKind::Ne] = {6, BinOp::Ne};
  table[TokenKind::Lt] = {7, BinOp::Lt};
  table[TokenKind::Le] = {7, BinOp::Le};
  table[TokenKind::Gt] = {7, BinOp::Gt};
  table[TokenKind::Ge] = {7, BinOp::Ge};
  table[TokenKind::Amp] = {8, BinOp::BitAnd};
  table[TokenKind::Pipe] = {8, BinOp::BitOr};
  table[TokenKind::Caret] = {8, BinOp::BitXor};
  table[TokenKind::Shl] = {8, BinOp::Shl};
  table[TokenKind::Shr] = {8, BinOp::Shr};
  table[TokenKind::Plus] = {9, BinOp::Add};
  table[TokenKind::Minus] = {9, BinOp::Sub};
  table[TokenKind::Star] = {10, BinOp::Mul};
  table[TokenKind::Slash] = {10, BinOp::Div};
  table[TokenKind::Percent] = {10, BinOp::Mod};
  table[TokenKind::StarStar] = {10, BinOp::Pow};
  return table;
}();

bool is_assign_op(TokenKind::Tag t) { return t >= TokenKind::Assign && t <= TokenKind::StarStarEq; }

// What may follow the word `is` for it to be a type test.
bool starts_tested_type(TokenKind::Tag t) {
  return is_type_keyword(t) || t == TokenKind::KwAuto || t == TokenKind::KwNull;
}

}  // namespace

// Each level hands the result of the level below on untouched when no operator
// of its own follows: most operands pass through every level, and the result
// object is then built once (the operator paths are in the *_rest functions).

ParseResult<Expr> Parser::parse_expr() {
  NestingGuard guard(*this);
  if (guard.exceeded()) return fail(nesting_too_deep());
  const Span start = current_span();
  ParseResult<Expr> r = parse_binary(kLoosestBinary);
  if (r.ok() && (at(TokenKind::DotDot) || at(TokenKind::DotDotEq) || is_assign_op(peek().tag()))) {
    r = parse_expr_rest(std::move(r).value(), start);
  }
  return r;
}

// A range, then an assignment, after the first operand.
ParseResult<Expr> Parser::parse_expr_rest(Expr e, Span start) {
  if (at(TokenKind::DotDot) || at(TokenKind::DotDotEq)) {
    const BinOp op = at(TokenKind::DotDot) ? BinOp::Range : BinOp::RangeInclusive;
    advance();
    PARSE_TRY(Expr end, parse_binary(kLoosestBinary));
    e = Expr{BinaryExpr{box(std::move(e)), box(std::move(end)), op}, Span::merge(start, current_span())};
  }
  const TokenKind::Tag t = peek().tag();
  if (is_assign_op(t)) {
    advance();
    PARSE_TRY(Expr value, parse_expr());
    const auto op = static_cast<AssignOp>(t - TokenKind::Assign);
    return Expr{AssignExpr{box(std::move(e)), box(std::move(value)), op}, Span::merge(start, current_span())};
  }
  return e;
}

// Levels 3 to 10 by binding level, giving the same trees as one function per
// level: each operator's right operand binds one level tighter, and after an
// operator of level L only operators of level L or looser continue the chain.
// The contextual `is` closes a comparison: after it only equality and looser
// operators go on (`x is int < y` leaves the `<`).
ParseResult<Expr> Parser::parse_binary(int min_level) {
  const Span start = current_span();
  HeightProbe probe(*this);
  ParseResult<Expr> r = parse_cast();
  if (r.ok() && (kBinaryOperators[peek().tag()].level >= min_level || at_word("is"))) {
    r = parse_binary_rest(std::move(r).value(), start, min_level, probe.height());
  }
  return r;
}

ParseResult<Expr> Parser::parse_binary_rest(Expr lhs, Span start, int min_level, int height) {
  ChainGuard chain(*this, height);
  int ceiling = kTightestBinary;
  while (true) {
    const BinaryOperator bin = kBinaryOperators[peek().tag()];
    if (bin.level == 0) {
      if (min_level > kComparisonLevel || ceiling < kComparisonLevel || !at_word("is")) break;
      if (!starts_tested_type(tag_at(pos_ + 1))) break;
      while (at_word("is") && starts_tested_type(tag_at(pos_ + 1))) {
        if (!chain.add_link()) return fail(nesting_too_deep());
        advance();
        TypeExpr ty;
        if (at(TokenKind::KwNull)) {
          advance();
          ty = TypeExpr{TypeExprKind::Void, current_span(), 0, {}, {}};
        } else {
          PARSE_TRY(ty, parse_type());
        }
        lhs = Expr{TypeTestExpr{box(std::move(lhs)), std::move(ty)}, Span::merge(start, current_span())};
      }
      ceiling = kEqualityLevel;
      continue;
    }
    if (bin.level < min_level || bin.level > ceiling) break;
    if (!chain.add_link()) return fail(nesting_too_deep());
    advance();
    PARSE_TRY(Expr rhs, parse_binary(bin.level + 1));
    lhs = Expr{BinaryExpr{box(std::move(lhs)), box(std::move(rhs)), bin.op}, Span::merge(start, current_span())};
    ceiling = bin.level;
  }
  return lhs;
}

ParseResult<Expr> Parser::parse_cast() {
  const Span start = current_span();
  HeightProbe probe(*this);
  ParseResult<Expr> r = parse_unary();
  if (r.ok() && at(TokenKind::KwAs)) r = parse_cast_rest(std::move(r).value(), start, probe.height());
  return r;
}

ParseResult<Expr> Parser::parse_cast_rest(Expr e, Span start, int height) {
  ChainGuard chain(*this, height);
  while (at(TokenKind::KwAs)) {
    if (!chain.add_link()) return fail(nesting_too_deep());
    advance();
    PARSE_TRY(TypeExpr ty, parse_type());
    e = Expr{CastExpr{box(std::move(e)), std::move(ty)}, Span::merge(start, current_span())};
  }
  return e;
}

ParseResult<Expr> Parser::parse_unary() {
  UnaryOp op;
  switch (peek().tag()) {
    case TokenKind::Minus: op = UnaryOp::Neg; break;
    case TokenKind::Bang: op = UnaryOp::Not; break;
    case TokenKind::Tilde: op = UnaryOp::BitNot; break;
    default: return parse_postfix();
  }
  NestingGuard guard(*this);
  if (guard.exceeded()) return fail(nesting_too_deep());
  const Span start = current_span();
  advance();
  PARSE_TRY(Expr operand, parse_unary());
  return Expr{UnaryExpr{op, box(std::move(operand))}, Span::merge(start, current_span())};
}

namespace {

bool starts_postfix(TokenKind::Tag t) {
  return t == TokenKind::PlusPlus || t == TokenKind::MinusMinus || t == TokenKind::LParen || t == TokenKind::LBracket ||
         t == TokenKind::Dot || t == TokenKind::Question;
}

}  // namespace

ParseResult<Expr> Parser::parse_postfix() {
  const Span start = current_span();
  HeightProbe probe(*this);
  ParseResult<Expr> r = parse_primary();
  if (r.ok() && starts_postfix(peek().tag())) r = parse_postfix_rest(std::move(r).value(), start, probe.height());
  return r;
}

ParseResult<Expr> Parser::parse_postfix_rest(Expr e, Span start, int height) {
  ChainGuard chain(*this, height);
  while (true) {
    const TokenKind::Tag t = peek().tag();
    if (starts_postfix(t) && !chain.add_link()) return fail(nesting_too_deep());
    switch (t) {
      case TokenKind::PlusPlus:
        advance();
        e = Expr{PostIncExpr{box(std::move(e))}, Span::merge(start, current_span())};
        break;
      case TokenKind::MinusMinus:
        advance();
        e = Expr{PostDecExpr{box(std::move(e))}, Span::merge(start, current_span())};
        break;
      case TokenKind::LParen: {
        advance();
        PARSE_TRY(CompactList<Expr> args, parse_call_args());
        PARSE_CHECK(expect(TokenKind::RParen, ")"));
        e = Expr{CallExpr{box(std::move(e)), std::move(args)}, Span::merge(start, current_span())};
        break;
      }
      case TokenKind::LBracket: {
        advance();
        PARSE_TRY(Expr index, parse_expr());
        PARSE_CHECK(expect(TokenKind::RBracket, "]"));
        e = Expr{IndexExpr{box(std::move(e)), box(std::move(index))}, Span::merge(start, current_span())};
        break;
      }
      case TokenKind::Dot: {
        advance();
        PARSE_TRY(std::string name, expect_member_name("nome do campo"));
        e = Expr{FieldExpr{box(std::move(e)), names_.intern(name)}, Span::merge(start, current_span())};
        break;
      }
      case TokenKind::Question:
        advance();
        // `?` directly before `.` is always optional chaining.
        if (at(TokenKind::Dot)) {
          advance();
          PARSE_TRY(std::string name, expect_ident("campo após ?."));
          e = Expr{OptionalFieldExpr{box(std::move(e)), names_.intern(name)}, Span::merge(start, current_span())};
        } else {
          e = Expr{TryExpr{box(std::move(e))}, Span::merge(start, current_span())};
        }
        break;
      default: return e;
    }
  }
}

// Arguments up to `)` or Eof; a comma before `)` is accepted, and line breaks
// are not skipped.
ParseResult<CompactList<Expr>> Parser::parse_call_args() {
  ScratchList<Expr> args(expr_stack_);
  while (!at(TokenKind::RParen) && !at(TokenKind::Eof)) {
    PARSE_TRY(Expr arg, parse_expr());
    args.push(std::move(arg));
    if (!eat(TokenKind::Comma)) break;
  }
  return args.take_compact();
}

ParseResult<std::string> Parser::expect_member_name(std::string_view expected) {
  const TokenKind::Tag t = peek().tag();
  if (may_have_keyword_text(t) && t != TokenKind::KwVoid && t != TokenKind::KwAuto) {
    if (std::optional<std::string_view> word = keyword_text(peek())) {
      advance();
      return std::string(*word);
    }
  }
  return expect_ident(expected);
}

std::optional<std::vector<TypeExpr>> Parser::parse_generic_args() {
  if (!at(TokenKind::Lt)) return std::nullopt;
  advance();
  std::vector<TypeExpr> args;
  if (!at(TokenKind::Gt) && !at(TokenKind::Eof)) {
    do {
      ParseResult<TypeExpr> ty = parse_type();
      if (!ty.ok()) return std::nullopt;
      args.push_back(std::move(ty).value());
      if (!at(TokenKind::Comma)) break;
      advance();
      if (at(TokenKind::Gt)) break;
    } while (!at(TokenKind::Eof));
  }
  if (!at(TokenKind::Gt)) return std::nullopt;
  advance();
  return args;
}

}  // namespace vevez
