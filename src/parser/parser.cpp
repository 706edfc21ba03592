// The parser's frame: the cursor, the item loop with its recovery, and the
// token lookaheads that the grammar shares.
#include "parser/parser.h"

#include <algorithm>

#include "parser/parser_internal.h"

namespace vevez {

// The first token is always read, so the cursor always stands on one.
Parser::Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {
  tokens_.has(0);
  current_ = &tokens_[0];
}

Parser::Parser(Lexer& lexer) : tokens_(lexer) {
  tokens_.has(0);
  current_ = &tokens_[0];
}

// ---- cursor -------------------------------------------------------------------

bool Parser::eat(TokenKind::Tag tag) {
  if (!at(tag)) return false;
  advance();
  return true;
}

bool Parser::eat(const TokenKind& kind) {
  if (!(peek() == kind)) return false;
  advance();
  return true;
}

ParseError Parser::unexpected(std::string_view expected) const {
  return ParseError::unexpected(std::string(expected), peek(), current_span());
}

ParseResult<Span> Parser::expect(TokenKind::Tag tag, std::string_view expected) {
  if (!at(tag)) return fail(unexpected(expected));
  Span span = current_span();
  advance();
  return span;
}

ParseResult<Span> Parser::expect(const TokenKind& kind, std::string_view expected) {
  if (!(peek() == kind)) return fail(unexpected(expected));
  Span span = current_span();
  advance();
  return span;
}

ParseResult<std::string> Parser::expect_ident(std::string_view expected) {
  if (!at(TokenKind::Ident)) return fail(unexpected(expected));
  return std::string(advance().text());
}

ParseResult<std::string> Parser::expect_string_literal(std::string_view expected) {
  if (!at(TokenKind::StringLit)) return fail(unexpected(expected));
  return std::string(advance().text());
}

ParseError Parser::nesting_too_deep() const { return ParseError::too_deep(kMaxNesting, current_span()); }

// ---- the program --------------------------------------------------------------

Program Parser::parse_program() && {
  Program program;
  // Items are large and a program has many; reserving for a dense file spares
  // the regrowth copies (the unused part is never touched).
  program.items.reserve(tokens_.expected_count() / 64 + 4);
  const Span start = current_span();
  skip_newlines();
  while (!at(TokenKind::Eof)) {
    const uint64_t before = pos_;
    ParseResult<Item> item = parse_item();
    if (item.ok()) {
      program.items.push_back(std::move(item).value());
    } else {
      errors_.push_back(std::move(item).error());
      if (pos_ == before) advance();
      // Only these resume an item; other item keywords wait for the next line.
      while (true) {
        TokenKind::Tag t = peek().tag();
        if (t == TokenKind::KwFun || t == TokenKind::KwStruct || t == TokenKind::KwImport || t == TokenKind::KwExport ||
            t == TokenKind::Newline || t == TokenKind::Eof) {
          break;
        }
        advance();
      }
    }
    skip_newlines();
    // No item looks back at an earlier one's tokens.
    tokens_.release_before(pos_);
  }
  program.span = Span::merge(start, current_span());
  program.errors = std::move(errors_);
  tokens_.release_all();
  return program;
}

// ---- lookahead ----------------------------------------------------------------

// Matching counts only the two kinds of the pair.
std::optional<uint64_t> Parser::after_matching(uint64_t i, TokenKind::Tag open, TokenKind::Tag close) const {
  // Most matches are near; a long scan (or none) switches to the table, which
  // keeps inputs such as thousands of unclosed `fun(` from going quadratic.
  constexpr uint64_t kShortScan = 64;
  uint64_t depth = 0;
  for (uint64_t k = i; k < i + kShortScan; ++k) {
    if (!tokens_.has(k)) return std::nullopt;
    TokenKind::Tag t = tokens_[k].kind.tag();
    if (t == open) {
      ++depth;
    } else if (t == close) {
      if (depth <= 1) return k + 1;
      --depth;
    }
  }
  if (!tokens_.has(i + kShortScan)) return std::nullopt;
  const uint32_t after = match_table(open, close)[i];
  if (after == 0) return std::nullopt;
  return after;
}

const std::vector<uint32_t>& Parser::match_table(TokenKind::Tag open, TokenKind::Tag close) const {
  std::vector<uint32_t>& table = open == TokenKind::LParen ? paren_matches_ : angle_matches_;
  if (!table.empty()) return table;
  // Indexed by absolute position. Openers already released cannot change the
  // match of a later one, since a closer takes the innermost open opener.
  const uint64_t n = tokens_.read_all();
  table.assign(n, 0);
  std::vector<uint32_t> openers;
  for (uint64_t k = tokens_.first_kept(); k < n; ++k) {
    TokenKind::Tag t = tokens_[k].kind.tag();
    if (t == open) {
      openers.push_back(static_cast<uint32_t>(k));
    } else if (t == close && !openers.empty()) {
      table[openers.back()] = static_cast<uint32_t>(k + 1);
      openers.pop_back();
    }
  }
  return table;
}

uint64_t Parser::skip_balanced(uint64_t i) const {
  // Without a match every token has been read, so the end is known cheaply.
  const auto matching_or_end = [&](uint64_t at, TokenKind::Tag open, TokenKind::Tag close) {
    std::optional<uint64_t> after = after_matching(at, open, close);
    return after ? *after : tokens_.read_all();
  };
  // A `fun(...) : R` type continues with the type R; a loop rather than the
  // recursion keeps long chains off the stack.
  while (tokens_.has(i)) {
    TokenKind::Tag t = tokens_[i].kind.tag();
    if (t == TokenKind::KwFun) {
      i = tag_at(i + 1) == TokenKind::LParen ? matching_or_end(i + 1, TokenKind::LParen, TokenKind::RParen) : i + 1;
      if (tag_at(i) == TokenKind::Colon) {
        ++i;
        continue;
      }
    } else if (t == TokenKind::LParen) {
      i = matching_or_end(i, TokenKind::LParen, TokenKind::RParen);
    } else {
      ++i;
      if (tag_at(i) == TokenKind::Lt) i = matching_or_end(i, TokenKind::Lt, TokenKind::Gt);
    }
    break;
  }
  return skip_type_suffixes(i);
}

uint64_t Parser::skip_type_suffixes(uint64_t i) const {
  while (true) {
    if (tag_at(i) == TokenKind::LBracket && tag_at(i + 1) == TokenKind::RBracket) {
      i += 2;
    } else if (tag_at(i) == TokenKind::Question) {
      ++i;
    } else {
      return i;
    }
  }
}

bool Parser::is_fun_type_decl(uint64_t i) const {
  if (tag_at(i + 1) != TokenKind::LParen) return false;
  std::optional<uint64_t> after = after_matching(i + 1, TokenKind::LParen, TokenKind::RParen);
  if (!after) return false;
  TokenKind::Tag t = tag_at(*after);
  if (t == TokenKind::Ident) return true;
  return t == TokenKind::Colon && tag_at(skip_balanced(*after + 1)) == TokenKind::Ident;
}

// At an identifier: does a declaration of a named type start here (`Point p`,
// `List<int> xs`, `Point[]? ps`)?
bool Parser::declaration_lookahead() const {
  uint64_t i = pos_ + 1;
  if (tag_at(i) == TokenKind::Lt) {
    std::optional<uint64_t> after = after_matching(i, TokenKind::Lt, TokenKind::Gt);
    if (!after) return false;
    i = *after;
  }
  return tag_at(skip_type_suffixes(i)) == TokenKind::Ident;
}

}  // namespace vevez
