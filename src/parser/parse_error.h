#pragma once
// Parse errors (E0101-E0104): values that travel up to the item loop or a block,
// which record them and resume.

#include <cstdint>
#include <string>

#include "lexer/token.h"
#include "support/span.h"

namespace vevez {

// The code is fixed by the position: E0101 + index.
enum class ParseErrorKind : uint8_t {
  UnexpectedToken,    // E0101, payload: expected, found
  UnexpectedEof,      // E0102
  InvalidType,        // E0103
  InvalidExpression,  // E0104
};

struct ParseError {
  ParseErrorKind kind = ParseErrorKind::UnexpectedToken;
  Span span;
  // UnexpectedToken only: what the parser wanted (a token's spelling or a noun
  // phrase) and the kind it met instead.
  std::string expected;
  TokenKind found;
  // An UnexpectedToken that stands for nesting past the parser's bound: the
  // token met there says nothing, so the message names the bound alone.
  uint32_t nesting_limit = 0;

  static ParseError unexpected(std::string expected, TokenKind found, Span span) {
    return ParseError{ParseErrorKind::UnexpectedToken, span, std::move(expected), std::move(found)};
  }
  static ParseError of_kind(ParseErrorKind kind, Span span) { return ParseError{kind, span, {}, {}}; }
  static ParseError too_deep(uint32_t limit, Span span) {
    return ParseError{ParseErrorKind::UnexpectedToken, span, {}, {}, limit};
  }

  // "E0101" ... "E0104".
  std::string code() const;
  // "unexpected token {found}, expected {expected}", "invalid type", ...
  std::string message() const;
  // "{code}: {message}", the text form of a parse error.
  void format_with_code(std::string& out) const;
  std::string format_with_code() const;
};

}  // namespace vevez
