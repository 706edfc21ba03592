// Types as written: keywords, names, generic and built-in forms, `fun` types,
// and the `?` and `[]` suffixes.
#include "parser/parser_internal.h"

namespace vevez {
namespace {

// The type of a type keyword, by the keyword's position from KwI8 to KwVoid.
constexpr TypeExprKind kKeywordTypes[] = {
    TypeExprKind::I8,    TypeExprKind::I16,   TypeExprKind::I32,    TypeExprKind::I64,  TypeExprKind::I128,
    TypeExprKind::ISize, TypeExprKind::U8,    TypeExprKind::U16,    TypeExprKind::U32,  TypeExprKind::U64,
    TypeExprKind::U128,  TypeExprKind::USize, TypeExprKind::F32,    TypeExprKind::F64,
    TypeExprKind::U8,   // byte
    TypeExprKind::U16,  // short
    TypeExprKind::I32,  // int
    TypeExprKind::I64,  // long
    TypeExprKind::F32,  // float
    TypeExprKind::F64,  // double
    TypeExprKind::U32,  // uint
    TypeExprKind::U64,  // ulong
    TypeExprKind::Bool,  TypeExprKind::Char,  TypeExprKind::String, TypeExprKind::Void,
};
static_assert(std::size(kKeywordTypes) == TokenKind::KwVoid - TokenKind::KwI8 + 1);

TypeExpr wrap(TypeExprKind kind, TypeExpr inner, Span span) {
  std::vector<TypeExpr> args;
  args.push_back(std::move(inner));
  return TypeExpr{kind, span, 0, {}, std::move(args)};
}

}  // namespace

ParseResult<TypeExpr> Parser::parse_type() {
  NestingGuard guard(*this);
  if (guard.exceeded()) return fail(nesting_too_deep());
  HeightProbe probe(*this);
  const Span start = current_span();
  const TokenKind::Tag tag = peek().tag();
  TypeExpr base;
  bool parenthesised = false;

  if (is_type_keyword(tag)) {
    advance();
    base.kind = kKeywordTypes[tag - TokenKind::KwI8];
  } else if (tag == TokenKind::KwAuto) {
    advance();
    base.kind = TypeExprKind::Auto;
  } else if (tag == TokenKind::KwFlux) {
    advance();
    PARSE_TRY(TypeExpr inner, parse_type());
    base = wrap(TypeExprKind::Flux, std::move(inner), {});
  } else if (tag == TokenKind::LParen) {
    // Parentheses only group, so a suffix can apply to a whole `fun` or `flux` type.
    advance();
    PARSE_TRY(base, parse_type());
    PARSE_CHECK(expect(TokenKind::RParen, ")"));
    parenthesised = true;
  } else if (tag == TokenKind::KwFun) {
    advance();
    PARSE_CHECK(expect(TokenKind::LParen, "("));
    base.kind = TypeExprKind::Fun;
    std::vector<TypeExpr> args;
    while (!at(TokenKind::RParen) && !at(TokenKind::Eof)) {
      PARSE_TRY(TypeExpr param, parse_type());
      args.push_back(std::move(param));
      if (!eat(TokenKind::Comma)) break;
    }
    PARSE_CHECK(expect(TokenKind::RParen, ")"));
    PARSE_CHECK(expect(TokenKind::Colon, ":"));
    PARSE_TRY(TypeExpr ret, parse_type());
    args.push_back(std::move(ret));
    base.args = std::move(args);
  } else if (tag == TokenKind::Ident) {
    const std::string name(peek().text());
    // These four words mean something only here; they are not keywords.
    const bool two_args = name == "map" || name == "Result";
    if (name == "any") {
      advance();
      base.kind = TypeExprKind::Any;
    } else if (two_args || name == "ptr") {
      base.kind = name == "map" ? TypeExprKind::Map : name == "Result" ? TypeExprKind::Result : TypeExprKind::Ptr;
      advance();
      PARSE_CHECK(expect(TokenKind::Lt, "<"));
      std::vector<TypeExpr> args;
      PARSE_TRY(TypeExpr first, parse_type());
      args.push_back(std::move(first));
      if (two_args) {
        PARSE_CHECK(expect(TokenKind::Comma, ","));
        PARSE_TRY(TypeExpr second, parse_type());
        args.push_back(std::move(second));
      }
      PARSE_CHECK(expect(TokenKind::Gt, ">"));
      base.args = std::move(args);
    } else {
      base.name = name;
      advance();
      if (!at(TokenKind::Lt)) {
        base.kind = TypeExprKind::Named;
      } else {
        advance();
        base.kind = TypeExprKind::Generic;
        std::vector<TypeExpr> args;
        while (!at(TokenKind::Gt) && !at(TokenKind::Eof)) {
          PARSE_TRY(TypeExpr arg, parse_type());
          args.push_back(std::move(arg));
          if (!eat(TokenKind::Comma)) break;
        }
        PARSE_CHECK(expect(TokenKind::Gt, ">"));
        base.args = std::move(args);
      }
    }
  } else {
    return fail(ParseError::of_kind(ParseErrorKind::InvalidType, current_span()));
  }
  if (!parenthesised) base.span = Span::merge(start, current_span());

  // `?` once, then any number of `[]`: `int?[]` is an array of optionals. Each
  // suffix wraps the type once more, so the suffixes are a chain.
  ChainGuard chain(*this, probe.height());
  if (at(TokenKind::Question)) {
    if (!chain.add_link()) return fail(nesting_too_deep());
    advance();
    base = wrap(TypeExprKind::Optional, std::move(base), Span::merge(start, current_span()));
  }
  while (at(TokenKind::LBracket) && next_is(TokenKind::RBracket)) {
    if (!chain.add_link()) return fail(nesting_too_deep());
    advance();
    advance();
    base = wrap(TypeExprKind::Array, std::move(base), Span::merge(start, current_span()));
  }
  return base;
}

}  // namespace vevez
