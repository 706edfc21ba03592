#pragma once
// The lexer: source text into tokens, collecting lexical errors (E0001-E0007).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"

namespace vevez {

enum class LexErrorKind : uint8_t {
  UnexpectedChar,       // E0001, payload: the character
  UnterminatedString,   // E0002
  UnterminatedChar,     // E0003
  InvalidEscape,        // E0004, payload: the character after the backslash
  InvalidNumber,        // E0005, payload: the literal as written
  EmptyChar,            // E0006
  UnterminatedComment,  // E0007: a `/*` without its `*/`, at the `/*`
};

struct LexError {
  LexErrorKind kind;
  Span span;
  char32_t ch = 0;   // UnexpectedChar, InvalidEscape
  std::string text;  // InvalidNumber

  // "E0001" ... "E0007", fixed by the kind's position.
  std::string code() const;
  std::string message() const;
  // "{code}: {message}", the text form of a lexical error.
  void format_with_code(std::string& out) const;
  std::string format_with_code() const;
};

struct LexOutput {
  std::vector<Token> tokens;  // in source order, the last one always Eof
  std::vector<LexError> errors;
};

class Lexer {
 public:
  // Reads the UTF-8 bytes as they are; spans still count code points (an
  // ill-formed byte counts as one U+FFFD, as decoding would read it). A
  // byte-order mark at the start is passed over (it still counts as one).
  explicit Lexer(std::string_view source);
  // For a piece of a larger text that begins `base` characters into it: every
  // position counts from the start of the larger text.
  Lexer(std::string_view source, uint64_t base);

  // Scans to the first Eof. Never fails: errors are collected alongside.
  LexOutput tokenize() &&;

  // One token at a time, for a reader that keeps only a window of them; after
  // the first Eof, every call answers Eof again.
  Token next();
  // Appends the next token to `out`, built in place; answers whether it is the Eof.
  bool next_into(std::vector<Token>& out);
  // The errors found so far, in source order.
  std::vector<LexError> take_errors() && { return std::move(errors_); }
  uint64_t source_bytes() const { return size_; }
  // Whether the text ended inside a block comment (which runs to the end
  // without an error).
  bool ended_in_comment() const { return ended_in_comment_; }

 private:
  // One token's kind; `start` receives its first position, pos_ ends after it.
  TokenKind scan(uint64_t& start);
  // These take the token's first byte; token_start_ is its first position.
  TokenKind lex_number(uint64_t first);
  TokenKind lex_string();
  TokenKind lex_char();
  TokenKind lex_ident(uint64_t first);
  TokenKind lex_asm_body();
  TokenKind lex_doc_comment();
  // From just after a `{` to the `}` that closes it, nested braces counted and
  // nothing else special: answers where the text inside ends and leaves pos_
  // after the `}`, or at the end (answered too) when there is none.
  uint64_t scan_braced();

  void skip_blanks_and_comments();
  // Bounds-checked byte look-ahead: past the end reads as NUL (c is never NUL
  // at the call sites).
  bool at(uint64_t i, char c) const { return i < size_ && text_[i] == c; }
  uint8_t byte_at(uint64_t i) const { return i < size_ ? static_cast<uint8_t>(text_[i]) : 0; }
  // The character whose first byte is at i (i < size_), and its length in bytes.
  char32_t char_at(uint64_t i, uint64_t& len) const;
  // The text of bytes [begin, end) with each ill-formed byte as U+FFFD.
  std::string text(uint64_t begin, uint64_t end) const;
  // The code-point position of byte b. Positions are asked for in source order,
  // so a non-ASCII source is counted once, incrementally.
  uint64_t char_index(uint64_t b);
  uint64_t here() { return base_ + char_index(pos_); }
  void error(LexErrorKind kind, uint64_t start, uint64_t end, char32_t ch = 0, std::string text = {});

  std::string_view text_;
  uint64_t size_ = 0;   // the source's length in bytes
  bool ascii_ = false;  // then byte offsets are code-point positions
  uint64_t base_ = 0;   // the position of the text's first character
  bool ended_in_comment_ = false;
  // Where char_index last stopped: a byte offset and its code-point position.
  uint64_t counted_bytes_ = 0;
  uint64_t counted_chars_ = 0;
  std::vector<LexError> errors_;
  uint64_t pos_ = 0;          // a byte offset
  uint64_t token_start_ = 0;  // the current token's first position
  // Set by the keyword `asm`: the next `{` opens a raw assembly body.
  bool pending_asm_ = false;
  // The last token that was not a Newline, so `x.asm` and `fun asm` stay names.
  TokenKind::Tag last_significant_ = TokenKind::Newline;
};

// Convenience: Lexer(source).tokenize().
LexOutput lex(std::string_view source);

std::optional<TokenKind> lookup_keyword(std::string_view word);
// The word of a keyword kind (`KwString` gives "string", `BoolLit(true)` "true"),
// so the parser can take keywords as member names.
std::optional<std::string_view> keyword_text(const TokenKind& kind);

// Strips the common leading white space (counted in bytes) and the blank lines
// around an assembly body.
std::string dedent_asm_body(std::string_view text);

}  // namespace vevez
