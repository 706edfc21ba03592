#pragma once
// The lexer: source text into tokens, collecting lexical errors (E0001-E0006).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/token.h"

namespace vevez {

enum class LexErrorKind : uint8_t {
  UnexpectedChar,      // E0001, payload: the character
  UnterminatedString,  // E0002
  UnterminatedChar,    // E0003
  InvalidEscape,       // E0004, payload: the character after the backslash
  InvalidNumber,       // E0005, payload: the literal as written
  EmptyChar,           // E0006
};

struct LexError {
  LexErrorKind kind;
  Span span;
  char32_t ch = 0;   // UnexpectedChar, InvalidEscape
  std::string text;  // InvalidNumber

  // "E0001" ... "E0006", fixed by the kind's position.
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
  // Decodes the whole text once; every position after that is a code-point index.
  explicit Lexer(std::string_view source);

  // Scans to the first Eof. Never fails: errors are collected alongside.
  LexOutput tokenize() &&;

 private:
  // One token's kind; `start` receives its first position, pos_ ends after it.
  TokenKind scan(uint64_t& start);
  TokenKind lex_number(uint64_t start);
  TokenKind lex_string(uint64_t start);
  TokenKind lex_char(uint64_t start);
  TokenKind lex_ident(uint64_t start);
  TokenKind lex_asm_body(uint64_t start);
  TokenKind lex_doc_comment();
  // From just after a `{` to the `}` that closes it, nested braces counted and
  // nothing else special: answers where the text inside ends and leaves pos_
  // after the `}`, or at the end (answered too) when there is none.
  uint64_t scan_braced();

  void skip_blanks_and_comments();
  // chars_ ends in kSentinels NULs past the source, so look-ahead needs no bounds
  // check (c is never NUL at the call sites).
  bool at(uint64_t i, char32_t c) const { return chars_[i] == c; }
  static constexpr uint64_t kSentinels = 4;
  void error(LexErrorKind kind, uint64_t start, uint64_t end, char32_t ch = 0, std::string text = {});

  // The decoded source followed by kSentinels NULs (left uninitialised until
  // decoding writes it: the buffer is the lexer's largest allocation).
  std::unique_ptr<char32_t[]> chars_;
  uint64_t size_ = 0;  // the source's length in code points
  std::vector<LexError> errors_;
  uint64_t pos_ = 0;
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
