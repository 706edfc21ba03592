#include "lexer/lexer.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "lexer/keyword_table.h"
#include "support/check.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace vevez {
namespace {

// Classes of ASCII characters for the hot scanning loops.
enum : uint8_t { kWord = 1, kBlank = 2 };
constexpr auto kAsciiClass = [] {
  std::array<uint8_t, 128> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kWord;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kWord;
  for (int c = '0'; c <= '9'; ++c) t[c] = kWord;
  t['_'] = kWord;
  t[' '] = t['\t'] = t['\r'] = kBlank;
  return t;
}();
bool ascii_is(char32_t c, uint8_t cls) { return c < 128 && (kAsciiClass[c] & cls); }
// The same classes for any byte; bytes above ASCII are in none.
constexpr auto kByteClass = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 128; ++c) t[c] = kAsciiClass[c];
  return t;
}();

// Spaces at the start of `word` (eight bytes as loaded from the text).
uint64_t leading_spaces(uint64_t word) {
  const uint64_t other = word ^ 0x2020202020202020u;
  if (other == 0) return 8;
  if constexpr (std::endian::native == std::endian::little) return static_cast<uint64_t>(std::countr_zero(other)) / 8;
  return static_cast<uint64_t>(std::countl_zero(other)) / 8;
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

bool is_ident_start(char32_t c) { return is_ascii_letter(c) || c == '_' || (c >= 0x80 && unicode::is_alphabetic(c)); }
bool is_ident_continue(char32_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' ||
         (c >= 0x80 && (unicode::is_alphabetic(c) || unicode::is_numeric(c)));
}

// The first len (at most 16) bytes of the 16 at src into buf, the rest zero:
// two fixed-size loads and masks instead of a copy of variable length.
void copy_prefix16(char (&buf)[16], const char* src, uint64_t len) {
  const auto keep = [](uint64_t word, uint64_t n) {
    if (n >= 8) return word;
    if constexpr (std::endian::native == std::endian::little) return word & ((uint64_t{1} << (8 * n)) - 1);
    return word & ~(~uint64_t{0} >> (8 * n));
  };
  uint64_t lo, hi;
  std::memcpy(&lo, src, 8);
  std::memcpy(&hi, src + 8, 8);
  lo = keep(lo, len);
  hi = len > 8 ? keep(hi, len - 8) : 0;
  std::memcpy(buf, &lo, 8);
  std::memcpy(buf + 8, &hi, 8);
}

// The character an escape letter stands for, or nothing for an invalid escape.
std::optional<char32_t> escaped_char(char32_t e) {
  switch (e) {
    case '"': return U'"';
    case '\'': return U'\'';
    case '0': return U'\0';
    case '\\': return U'\\';
    case 'n': return U'\n';
    case 'r': return U'\r';
    case 't': return U'\t';
    default: return std::nullopt;
  }
}

}  // namespace

// ---- errors ---------------------------------------------------------------

std::string LexError::code() const { return "E000" + std::to_string(static_cast<int>(kind) + 1); }

std::string LexError::message() const {
  std::string out;
  switch (kind) {
    case LexErrorKind::UnexpectedChar:
      out = "unexpected character `";
      utf8::append(out, ch);
      out += "`";
      return out;
    case LexErrorKind::UnterminatedString: return "unterminated string literal";
    case LexErrorKind::UnterminatedChar: return "unterminated character literal";
    case LexErrorKind::InvalidEscape:
      out = "invalid escape sequence `\\";
      utf8::append(out, ch);
      out += "`";
      return out;
    case LexErrorKind::InvalidNumber: return "invalid number literal `" + text + "`";
    case LexErrorKind::EmptyChar: return "empty character literal";
    case LexErrorKind::UnterminatedComment: return "unterminated block comment: `/*` has no `*/`";
  }
  VEVEZ_UNREACHABLE("a lexical error kind outside the list");
}

void LexError::format_with_code(std::string& out) const {
  out += code();
  out += ": ";
  out += message();
}

std::string LexError::format_with_code() const {
  std::string out;
  format_with_code(out);
  return out;
}

// ---- the scanner ----------------------------------------------------------

Lexer::Lexer(std::string_view source) : text_(source), size_(source.size()), ascii_(utf8::is_ascii(source)) {
  if (source.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

Lexer::Lexer(std::string_view source, uint64_t base) : Lexer(source) { base_ = base; }

LexOutput lex(std::string_view source) { return Lexer(source).tokenize(); }

void Lexer::error(LexErrorKind kind, uint64_t start, uint64_t end, char32_t ch, std::string text) {
  errors_.push_back(LexError{kind, Span{start, end}, ch, std::move(text)});
}

char32_t Lexer::char_at(uint64_t i, uint64_t& len) const {
  const auto b = static_cast<uint8_t>(text_[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  size_t next = i;
  const char32_t c = utf8::decode_next(text_, next);
  len = next - i;
  return c;
}

std::string Lexer::text(uint64_t begin, uint64_t end) const {
  if (ascii_) return std::string(text_.substr(begin, end - begin));
  std::string out;
  out.reserve(end - begin);
  uint64_t run = begin;
  uint64_t i = begin;
  while (i < end) {
    if (static_cast<uint8_t>(text_[i]) < 0x80) {
      ++i;
      continue;
    }
    uint64_t len;
    char32_t c = char_at(i, len);
    if (len == 1) {
      // Ill-formed: every well-formed sequence above ASCII is longer.
      out.append(text_.data() + run, i - run);
      utf8::append(out, c);
      run = i + 1;
    }
    i += len;
  }
  out.append(text_.data() + run, end - run);
  return out;
}

uint64_t Lexer::char_index(uint64_t b) {
  if (ascii_) return b;
  if (b < counted_bytes_) {
    // Never expected (positions are asked for in order), but still answered right.
    counted_bytes_ = 0;
    counted_chars_ = 0;
  }
  // Counted the way decoding steps, from a position decoding also starts at,
  // so every answer is the decoded index.
  size_t i = counted_bytes_;
  uint64_t chars = counted_chars_;
  while (i < b) {
    if (static_cast<uint8_t>(text_[i]) < 0x80) {
      ++i;
    } else {
      utf8::decode_next(text_, i);
    }
    ++chars;
  }
  counted_bytes_ = i;
  counted_chars_ = chars;
  return chars;
}

// Every delimiter searched for here is ASCII, and no byte of a well-formed
// multi-byte sequence is, so the bytes are scanned as they stand.
inline void Lexer::skip_blanks_and_comments() {
  const char* p = text_.data();
  const uint64_t n = size_;
  uint64_t i = pos_;
  while (i < n) {
    const auto c = static_cast<uint8_t>(p[i]);
    if (c == ' ') {
      // Indentation is most of the blank text: eight bytes at a time.
      ++i;
      while (i + 8 <= n) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        const uint64_t spaces = leading_spaces(word);
        i += spaces;
        if (spaces < 8) break;
      }
      continue;
    }
    if (ascii_is(c, kBlank)) {
      ++i;
      continue;
    }
    if (c != '/') break;
    if (byte_at(i + 1) == '/') {
      // Exactly three slashes begin a doc comment, which is a token.
      if (byte_at(i + 2) == '/' && byte_at(i + 3) != '/') break;
      const void* lf = std::memchr(p + i, '\n', n - i);
      i = lf ? static_cast<uint64_t>(static_cast<const char*>(lf) - p) : n;
      continue;
    }
    if (byte_at(i + 1) == '*') {
      // Block comments do not nest; an unterminated one is an error at its
      // start and takes the rest of the text.
      const uint64_t open = i;
      i += 2;
      while (i < n && !(p[i] == '*' && byte_at(i + 1) == '/')) ++i;
      if (i >= n) {
        const uint64_t at = char_index(open);
        error(LexErrorKind::UnterminatedComment, at, at + 2);
        ended_in_comment_ = true;
      }
      i = i < n ? i + 2 : n;
      continue;
    }
    break;
  }
  pos_ = i;
}

// Identifiers are every third token: inline in the scanner.
[[gnu::always_inline]] inline TokenKind Lexer::lex_ident(uint64_t first) {
  const char* p = text_.data();
  uint64_t i = pos_;
  bool ascii = static_cast<uint8_t>(p[first]) < 0x80;
  while (i < size_) {
    const auto c = static_cast<uint8_t>(p[i]);
    if (kByteClass[c] & kWord) {
      ++i;
      continue;
    }
    if (c < 0x80) break;
    uint64_t len;
    if (!is_ident_continue(char_at(i, len))) break;
    ascii = false;
    i += len;
  }
  pos_ = i;
  const TokenKind::Tag last_significant_before = last_significant_;
  last_significant_ = TokenKind::Ident;
  // Identifier characters are well-formed, so the bytes are the name.
  const std::string_view word = text_.substr(first, pos_ - first);
  if (!ascii) return TokenKind::ident(word);
  const uint64_t len = word.size();
  if (len > TokenKind::kInlineText) return TokenKind::ident(word);
  // Most words fit a token's inline text: copy them into a 16-byte buffer,
  // look keywords up from its first eight bytes, and hand the buffer over whole.
  char buf[16] = {};
  if (first + 16 <= size_) {
    copy_prefix16(buf, p + first, len);
  } else {
    std::memcpy(buf, word.data(), len);
  }
  if (len >= keywords::kMinLength && len <= keywords::kMaxLength) {
    uint64_t packed;
    std::memcpy(&packed, buf, 8);
    if (const keywords::Keyword* kw = keywords::find(packed, len)) {
      // `x.asm` and `fun asm()` use the word as a name: no assembly body follows.
      if (kw->tag == TokenKind::KwAsm && last_significant_before != TokenKind::Dot &&
          last_significant_before != TokenKind::KwFun) {
        pending_asm_ = true;
      }
      last_significant_ = kw->tag;
      return kw->tag == TokenKind::BoolLit ? TokenKind::bool_lit(kw->bool_value) : TokenKind(kw->tag);
    }
  }
  return TokenKind::ident_inline(buf, len);
}

// Inline in the two readers of tokens: a call per token is a good share of
// the time a token takes.
[[gnu::always_inline]] inline TokenKind Lexer::scan(uint64_t& start) {
  while (true) {
    skip_blanks_and_comments();
    start = here();
    token_start_ = start;
    if (pos_ >= size_) return TokenKind::Eof;
    const uint64_t first = pos_;
    const auto c = static_cast<uint8_t>(text_[pos_++]);
    const auto next_is = [&](char d) { return at(pos_, d); };
    // Consumes the continuation when it matches.
    const auto take = [&](char d) {
      if (!at(pos_, d)) return false;
      ++pos_;
      return true;
    };
    const auto take2 = [&](char d, char e) {
      if (!at(pos_, d) || !at(pos_ + 1, e)) return false;
      pos_ += 2;
      return true;
    };

    // A bare tag until the end: the kind is built once, in the return.
    TokenKind::Tag tag;
    switch (c) {
      case '\n': tag = TokenKind::Newline; break;
      // Payload kinds return directly (no extra move); none of them is Dot or KwFun.
      case '"': last_significant_ = TokenKind::StringLit; return lex_string();
      case '\'': last_significant_ = TokenKind::CharLit; return lex_char();
      case '{':
        if (pending_asm_) {
          pending_asm_ = false;
          last_significant_ = TokenKind::AsmBody;
          return lex_asm_body();
        } else {
          tag = TokenKind::LBrace;
        }
        break;
      case '+': tag = take('=') ? TokenKind::PlusEq : take('+') ? TokenKind::PlusPlus : TokenKind::Plus; break;
      case '-': tag = take('=') ? TokenKind::MinusEq : take('-') ? TokenKind::MinusMinus : TokenKind::Minus; break;
      case '*':
        tag = take('=')         ? TokenKind::StarEq
              : take2('*', '=') ? TokenKind::StarStarEq
              : take('*')       ? TokenKind::StarStar
                                : TokenKind::Star;
        break;
      case '/':
        if (take('=')) {
          tag = TokenKind::SlashEq;
        } else if (next_is('/')) {
          last_significant_ = TokenKind::DocComment;
          return lex_doc_comment();
        } else {
          tag = TokenKind::Slash;
        }
        break;
      // `%=` has no kind of its own: it lexes as Percent then Assign, and the
      // expression parser rejects the `=` where it wants an operand.
      case '%': tag = TokenKind::Percent; break;
      case '=':
        tag = take('>')         ? TokenKind::Arrow
              : take2('=', '=') ? TokenKind::Eq
              : take('=')       ? TokenKind::Eq
                                : TokenKind::Assign;
        break;
      case '!': tag = take2('=', '=') || take('=') ? TokenKind::Ne : TokenKind::Bang; break;
      case '<': tag = take('<') ? TokenKind::Shl : take('=') ? TokenKind::Le : TokenKind::Lt; break;
      case '>': tag = take('>') ? TokenKind::Shr : take('=') ? TokenKind::Ge : TokenKind::Gt; break;
      case '&': tag = take('&') ? TokenKind::And : TokenKind::Amp; break;
      case '|': tag = take('|') ? TokenKind::Or : TokenKind::Pipe; break;
      case '.':
        tag = take2('.', '.')   ? TokenKind::DotDotDot
              : take2('.', '=') ? TokenKind::DotDotEq
              : take('.')       ? TokenKind::DotDot
                                : TokenKind::Dot;
        break;
      case ':': tag = take(':') ? TokenKind::ColonColon : TokenKind::Colon; break;
      case '?': tag = take('?') ? TokenKind::QuestionQuestion : TokenKind::Question; break;
      case '^': tag = TokenKind::Caret; break;
      case '~': tag = TokenKind::Tilde; break;
      case '(': tag = TokenKind::LParen; break;
      case ')': tag = TokenKind::RParen; break;
      case '[': tag = TokenKind::LBracket; break;
      case ']': tag = TokenKind::RBracket; break;
      case '}': tag = TokenKind::RBrace; break;
      case ',': tag = TokenKind::Comma; break;
      case ';': tag = TokenKind::Semicolon; break;
      case '@': tag = TokenKind::At; break;
      default: {
        if (is_ascii_digit(c)) {
          last_significant_ = TokenKind::IntLit;
          return lex_number(first);
        }
        char32_t ch = c;
        if (c >= 0x80) {
          uint64_t len;
          ch = char_at(first, len);
          pos_ = first + len;
        }
        if (is_ident_start(ch)) return lex_ident(first);  // sets last_significant_
        error(LexErrorKind::UnexpectedChar, start, here(), ch);
        continue;
      }
    }
    if (tag != TokenKind::Newline) last_significant_ = tag;
    return TokenKind(tag);
  }
}

LexOutput Lexer::tokenize() && {
  LexOutput out;
  // Real source averages about four bytes per token. Reserving for two
  // avoids regrowth; the untouched tail of a large reservation costs no memory.
  out.tokens.reserve(size_ / 2 + 16);
  while (!next_into(out.tokens)) {
  }
  out.errors = std::move(errors_);
  return out;
}

Token Lexer::next() {
  uint64_t start;
  TokenKind kind = scan(start);
  return Token{std::move(kind), Span{start, here()}};
}

bool Lexer::next_into(std::vector<Token>& out) {
  uint64_t start;
  // The span is set after the scan, which finds both of its ends.
  Token& token = out.emplace_back(scan(start), Span{});
  token.span = Span{start, here()};
  return token.kind.is(TokenKind::Eof);
}

TokenKind Lexer::lex_doc_comment() {
  // At the second slash; the first is consumed.
  pos_ += 2;
  if (at(pos_, ' ')) ++pos_;
  const uint64_t text_start = pos_;
  const void* lf = std::memchr(text_.data() + pos_, '\n', size_ - pos_);
  pos_ = lf ? static_cast<uint64_t>(static_cast<const char*>(lf) - text_.data()) : size_;
  // ASCII text is its own replacement: no copy on the way into the token.
  if (ascii_) return TokenKind::doc_comment(text_.substr(text_start, pos_ - text_start));
  return TokenKind::doc_comment(text(text_start, pos_));
}

TokenKind Lexer::lex_number(uint64_t first) {
  const auto digit_or_mark = [&](uint64_t i) { return is_ascii_digit(byte_at(i)) || byte_at(i) == '_'; };
  uint64_t i = pos_;
  bool has_mark = false;
  while (digit_or_mark(i)) has_mark |= text_[i++] == '_';
  bool is_float = false;
  if (at(i, '.') && is_ascii_digit(byte_at(i + 1))) {
    is_float = true;
    ++i;
    while (digit_or_mark(i)) has_mark |= text_[i++] == '_';
  }
  pos_ = i;
  // Digits are ASCII: without `_` marks the written text is the number's text.
  const std::string_view written = text_.substr(first, pos_ - first);
  std::string stripped;
  if (has_mark) {
    stripped.reserve(written.size());
    for (char d : written) {
      if (d != '_') stripped.push_back(d);
    }
  }
  const std::string_view digits = has_mark ? std::string_view(stripped) : written;
  if (is_float) {
    double value = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
      // Out of range both ways: without exponents, a literal too large has a
      // non-zero digit before the point; one too small rounds to zero.
      const bool large = digits.find_first_not_of('0') < digits.find('.');
      value = large ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return TokenKind::float_lit(value);
  }
  int64_t value = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (res.ec != std::errc{}) {
    error(LexErrorKind::InvalidNumber, token_start_, here(), 0, std::string(written));
    return TokenKind::int_lit(0);
  }
  return TokenKind::int_lit(value);
}

TokenKind Lexer::lex_string() {
  const uint64_t n = size_;
  const char* p = text_.data();
  std::string buffer;
  std::vector<InterpPart> parts;
  bool interpolated = false;
  while (true) {
    // Plain bytes go over in runs.
    const uint64_t run = pos_;
    while (pos_ < n) {
      const auto c = static_cast<uint8_t>(p[pos_]);
      if (c == '"' || c == '\\' || c == '\n' || c == '$' || c >= 0x80) break;
      ++pos_;
    }
    buffer.append(p + run, pos_ - run);
    if (pos_ >= n) {
      error(LexErrorKind::UnterminatedString, token_start_, here());
      break;
    }
    const auto c = static_cast<uint8_t>(p[pos_]);
    if (c == '\n') {
      ++pos_;
      error(LexErrorKind::UnterminatedString, token_start_, here());
      break;
    }
    if (c == '"') {
      ++pos_;
      break;
    }
    if (c == '\\') {
      if (pos_ + 1 >= n) {
        pos_ = n;
        continue;  // reported as unterminated on the next round
      }
      uint64_t len;
      const char32_t e = char_at(pos_ + 1, len);
      pos_ += 1 + len;
      if (auto ch = escaped_char(e)) {
        utf8::append(buffer, *ch);
      } else {
        error(LexErrorKind::InvalidEscape, token_start_, here(), e);
      }
      continue;
    }
    if (c == '$') {
      if (!at(pos_ + 1, '{')) {
        buffer.push_back('$');
        ++pos_;
        continue;
      }
      pos_ += 2;
      // Literal and expression parts alternate: room for a few of each at once.
      if (!interpolated) parts.reserve(8);
      interpolated = true;
      if (!buffer.empty()) parts.push_back(InterpPart{InterpPart::Literal, std::move(buffer)});
      buffer.clear();
      const uint64_t src_start = pos_;
      const uint64_t src_position = here();
      const uint64_t src_end = scan_braced();
      parts.push_back(InterpPart{InterpPart::ExprSrc, text(src_start, src_end), src_position});
      continue;
    }
    // Above ASCII: a well-formed sequence as it is, an ill-formed byte as U+FFFD.
    uint64_t len;
    utf8::append(buffer, char_at(pos_, len));
    pos_ += len;
  }
  if (!interpolated) return TokenKind::string_lit(buffer);
  if (!buffer.empty()) parts.push_back(InterpPart{InterpPart::Literal, std::move(buffer)});
  return TokenKind::string_interp_lit(std::move(parts));
}

TokenKind Lexer::lex_char() {
  const uint64_t n = size_;
  const uint64_t start = token_start_;
  if (pos_ >= n) {
    error(LexErrorKind::UnterminatedChar, start, here());
    return TokenKind::char_lit(0);
  }
  uint64_t len;
  const char32_t c = char_at(pos_, len);
  if (c == '\'') {
    ++pos_;
    error(LexErrorKind::EmptyChar, start, here());
    return TokenKind::char_lit(0);
  }
  if (c == '\n') {
    ++pos_;
    error(LexErrorKind::UnterminatedChar, start, here());
    return TokenKind::char_lit(0);
  }
  char32_t value = c;
  if (c == '\\') {
    if (pos_ + 1 >= n) {
      pos_ = n;
      error(LexErrorKind::UnterminatedChar, start, here());
      return TokenKind::char_lit(0);
    }
    uint64_t elen;
    const char32_t e = char_at(pos_ + 1, elen);
    pos_ += 1 + elen;
    if (auto ch = escaped_char(e)) {
      value = *ch;
    } else {
      error(LexErrorKind::InvalidEscape, start, here(), e);
      if (at(pos_, '\'')) {
        ++pos_;
      } else {
        error(LexErrorKind::UnterminatedChar, start, here());
      }
      return TokenKind::char_lit(0);
    }
  } else {
    pos_ += len;
  }
  if (at(pos_, '\'')) {
    ++pos_;
  } else {
    error(LexErrorKind::UnterminatedChar, start, here());
  }
  return TokenKind::char_lit(value);
}

uint64_t Lexer::scan_braced() {
  const uint64_t n = size_;
  int depth = 1;
  while (pos_ < n) {
    const char c = text_[pos_];
    if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return pos_++;
    }
    ++pos_;
  }
  return n;
}

TokenKind Lexer::lex_asm_body() {
  const uint64_t body_start = pos_;
  const uint64_t body_end = scan_braced();
  if (body_end == size_) {
    const uint64_t end = here();
    error(LexErrorKind::UnterminatedString, end, end);
  }
  return TokenKind::asm_body(dedent_asm_body(text(body_start, body_end)));
}

// ---- assembly bodies ------------------------------------------------------

std::string dedent_asm_body(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t lf = text.find('\n', begin);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(begin));
      break;
    }
    size_t end = lf;
    if (end > begin && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(begin, end - begin));
    begin = lf + 1;
  }

  // Leading white space in bytes, and whether the line is nothing else.
  const auto indentation = [](std::string_view line, bool* blank) {
    size_t i = 0;
    while (i < line.size()) {
      size_t next = i;
      char32_t c;
      if (static_cast<unsigned char>(line[i]) < 0x80) {
        c = static_cast<unsigned char>(line[i]);
        next = i + 1;
      } else {
        size_t len = utf8::byte_offset(line.substr(i), 1);
        c = utf8::decode(line.substr(i, len))[0];
        next = i + len;
      }
      if (!unicode::is_white_space(c)) break;
      i = next;
    }
    if (blank) *blank = i == line.size();
    return i;
  };

  size_t first = 0;
  size_t last = lines.size();
  bool blank = false;
  while (first < last && (indentation(lines[first], &blank), blank)) ++first;
  while (last > first && (indentation(lines[last - 1], &blank), blank)) --last;
  if (first == last) return {};

  size_t common = std::numeric_limits<size_t>::max();
  for (size_t i = first; i < last; ++i) {
    size_t ind = indentation(lines[i], &blank);
    if (!blank) common = std::min(common, ind);
  }

  std::string out;
  for (size_t i = first; i < last; ++i) {
    std::string_view line = lines[i];
    // Never cut inside a character: where widths differ, stop at the last whole
    // white-space character that fits in the common indentation.
    size_t cut = 0;
    while (cut < line.size() && cut < common) {
      size_t len = static_cast<unsigned char>(line[cut]) < 0x80 ? 1 : utf8::byte_offset(line.substr(cut), 1);
      if (cut + len > common) break;
      cut += len;
    }
    if (i > first) out.push_back('\n');
    out.append(line.substr(std::min(cut, line.size())));
  }
  return out;
}

}  // namespace vevez
