#include "lexer/lexer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "support/check.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace vevez {
namespace {

constexpr uint64_t kMaxKeywordLength = 8;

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

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

bool is_ident_start(char32_t c) { return is_ascii_letter(c) || c == '_' || (c >= 0x80 && unicode::is_alphabetic(c)); }
bool is_ident_continue(char32_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '_' ||
         (c >= 0x80 && (unicode::is_alphabetic(c) || unicode::is_numeric(c)));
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

std::string encode(const std::unique_ptr<char32_t[]>& chars, uint64_t begin, uint64_t end) {
  return utf8::encode(chars.get() + begin, chars.get() + end);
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

Lexer::Lexer(std::string_view source) : chars_(new char32_t[source.size() + kSentinels]) {
  size_ = utf8::decode_into(source, chars_.get());
  for (uint64_t i = 0; i < kSentinels; ++i) chars_[size_ + i] = 0;
}

LexOutput lex(std::string_view source) { return Lexer(source).tokenize(); }

LexOutput Lexer::tokenize() && {
  LexOutput out;
  // Real source averages about four characters per token. Reserving for two
  // avoids regrowth; the untouched tail of a large reservation costs no memory.
  out.tokens.reserve(size_ / 2 + 16);
  while (true) {
    uint64_t start;
    TokenKind kind = scan(start);
    const bool eof = kind.is(TokenKind::Eof);
    out.tokens.emplace_back(std::move(kind), Span{start, pos_});
    if (eof) break;
  }
  out.errors = std::move(errors_);
  return out;
}

void Lexer::error(LexErrorKind kind, uint64_t start, uint64_t end, char32_t ch, std::string text) {
  errors_.push_back(LexError{kind, Span{start, end}, ch, std::move(text)});
}

void Lexer::skip_blanks_and_comments() {
  const char32_t* p = chars_.get();
  const uint64_t n = size_;
  uint64_t i = pos_;
  while (true) {
    char32_t c = p[i];  // the sentinel NUL stops the scan at the end
    if (ascii_is(c, kBlank)) {
      ++i;
      continue;
    }
    if (c != '/') break;
    if (p[i + 1] == '/') {
      // Exactly three slashes begin a doc comment, which is a token.
      if (p[i + 2] == '/' && p[i + 3] != '/') break;
      while (i < n && p[i] != '\n') ++i;
      continue;
    }
    if (p[i + 1] == '*') {
      // Block comments do not nest; an unterminated one runs to the end.
      i += 2;
      while (i < n && !(p[i] == '*' && p[i + 1] == '/')) ++i;
      i = i < n ? i + 2 : n;
      continue;
    }
    break;
  }
  pos_ = i;
}

TokenKind Lexer::scan(uint64_t& start) {
  while (true) {
    skip_blanks_and_comments();
    start = pos_;
    if (pos_ >= size_) return TokenKind::Eof;
    const char32_t c = chars_[pos_++];
    const auto next_is = [&](char32_t d) { return at(pos_, d); };
    // Consumes the continuation when it matches.
    const auto take = [&](char32_t d) {
      if (!at(pos_, d)) return false;
      ++pos_;
      return true;
    };
    const auto take2 = [&](char32_t d, char32_t e) {
      if (!at(pos_, d) || !at(pos_ + 1, e)) return false;
      pos_ += 2;
      return true;
    };

    TokenKind kind;
    switch (c) {
      case '\n': kind = TokenKind::Newline; break;
      // Payload kinds return directly (no extra move); none of them is Dot or KwFun.
      case '"': last_significant_ = TokenKind::StringLit; return lex_string(start);
      case '\'': last_significant_ = TokenKind::CharLit; return lex_char(start);
      case '{':
        if (pending_asm_) {
          pending_asm_ = false;
          last_significant_ = TokenKind::AsmBody;
          return lex_asm_body(start);
        } else {
          kind = TokenKind::LBrace;
        }
        break;
      case '+': kind = take('=') ? TokenKind::PlusEq : take('+') ? TokenKind::PlusPlus : TokenKind::Plus; break;
      case '-': kind = take('=') ? TokenKind::MinusEq : take('-') ? TokenKind::MinusMinus : TokenKind::Minus; break;
      case '*':
        kind = take('=')         ? TokenKind::StarEq
               : take2('*', '=') ? TokenKind::StarStarEq
               : take('*')       ? TokenKind::StarStar
                                 : TokenKind::Star;
        break;
      case '/':
        if (take('=')) {
          kind = TokenKind::SlashEq;
        } else if (next_is('/')) {
          last_significant_ = TokenKind::DocComment;
          return lex_doc_comment();
        } else {
          kind = TokenKind::Slash;
        }
        break;
      // `%=` has no kind of its own: it lexes as Percent then Assign, and the
      // expression parser rejects the `=` where it wants an operand.
      case '%': kind = TokenKind::Percent; break;
      case '=':
        kind = take('>')         ? TokenKind::Arrow
               : take2('=', '=') ? TokenKind::Eq
               : take('=')       ? TokenKind::Eq
                                 : TokenKind::Assign;
        break;
      case '!': kind = take2('=', '=') || take('=') ? TokenKind::Ne : TokenKind::Bang; break;
      case '<': kind = take('<') ? TokenKind::Shl : take('=') ? TokenKind::Le : TokenKind::Lt; break;
      case '>': kind = take('>') ? TokenKind::Shr : take('=') ? TokenKind::Ge : TokenKind::Gt; break;
      case '&': kind = take('&') ? TokenKind::And : TokenKind::Amp; break;
      case '|': kind = take('|') ? TokenKind::Or : TokenKind::Pipe; break;
      case '.':
        kind = take2('.', '.')   ? TokenKind::DotDotDot
               : take2('.', '=') ? TokenKind::DotDotEq
               : take('.')       ? TokenKind::DotDot
                                 : TokenKind::Dot;
        break;
      case ':': kind = take(':') ? TokenKind::ColonColon : TokenKind::Colon; break;
      case '?': kind = take('?') ? TokenKind::QuestionQuestion : TokenKind::Question; break;
      case '^': kind = TokenKind::Caret; break;
      case '~': kind = TokenKind::Tilde; break;
      case '(': kind = TokenKind::LParen; break;
      case ')': kind = TokenKind::RParen; break;
      case '[': kind = TokenKind::LBracket; break;
      case ']': kind = TokenKind::RBracket; break;
      case '}': kind = TokenKind::RBrace; break;
      case ',': kind = TokenKind::Comma; break;
      case ';': kind = TokenKind::Semicolon; break;
      case '@': kind = TokenKind::At; break;
      default:
        if (is_ascii_digit(c)) {
          last_significant_ = TokenKind::IntLit;
          return lex_number(start);
        } else if (is_ident_start(c)) {
          return lex_ident(start);  // sets last_significant_
        } else {
          error(LexErrorKind::UnexpectedChar, start, pos_, c);
          continue;
        }
        break;
    }
    if (!kind.is(TokenKind::Newline)) last_significant_ = kind.tag();
    return kind;
  }
}

TokenKind Lexer::lex_doc_comment() {
  // At the second slash; the first is consumed.
  pos_ += 2;
  if (at(pos_, ' ')) ++pos_;
  const uint64_t text_start = pos_;
  while (pos_ < size_ && chars_[pos_] != '\n') ++pos_;
  return TokenKind::doc_comment(encode(chars_, text_start, pos_));
}

TokenKind Lexer::lex_number(uint64_t start) {
  const char32_t* p = chars_.get();
  uint64_t i = pos_;
  while (is_ascii_digit(p[i]) || p[i] == '_') ++i;
  bool is_float = false;
  if (p[i] == '.' && is_ascii_digit(p[i + 1])) {
    is_float = true;
    ++i;
    while (is_ascii_digit(p[i]) || p[i] == '_') ++i;
  }
  pos_ = i;
  // Digits are ASCII, so the stripped text is built byte by byte.
  std::string digits;
  digits.reserve(pos_ - start);
  for (uint64_t i = start; i < pos_; ++i) {
    if (chars_[i] != '_') digits.push_back(static_cast<char>(chars_[i]));
  }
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
    error(LexErrorKind::InvalidNumber, start, pos_, 0, encode(chars_, start, pos_));
    return TokenKind::int_lit(0);
  }
  return TokenKind::int_lit(value);
}

TokenKind Lexer::lex_string(uint64_t start) {
  const uint64_t n = size_;
  std::string buffer;
  std::vector<InterpPart> parts;
  bool interpolated = false;
  while (true) {
    if (pos_ >= n) {
      error(LexErrorKind::UnterminatedString, start, n);
      break;
    }
    char32_t c = chars_[pos_];
    if (c == '\n') {
      ++pos_;
      error(LexErrorKind::UnterminatedString, start, pos_);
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
      char32_t e = chars_[pos_ + 1];
      pos_ += 2;
      if (auto ch = escaped_char(e)) {
        utf8::append(buffer, *ch);
      } else {
        error(LexErrorKind::InvalidEscape, start, pos_, e);
      }
      continue;
    }
    if (c == '$' && at(pos_ + 1, '{')) {
      pos_ += 2;
      interpolated = true;
      if (!buffer.empty()) parts.push_back(InterpPart{InterpPart::Literal, std::move(buffer)});
      buffer.clear();
      const uint64_t src_start = pos_;
      const uint64_t src_end = scan_braced();
      parts.push_back(InterpPart{InterpPart::ExprSrc, encode(chars_, src_start, src_end), src_start});
      continue;
    }
    utf8::append(buffer, c);
    ++pos_;
  }
  if (!interpolated) return TokenKind::string_lit(std::move(buffer));
  if (!buffer.empty()) parts.push_back(InterpPart{InterpPart::Literal, std::move(buffer)});
  return TokenKind::string_interp_lit(std::move(parts));
}

TokenKind Lexer::lex_char(uint64_t start) {
  const uint64_t n = size_;
  if (pos_ >= n) {
    error(LexErrorKind::UnterminatedChar, start, n);
    return TokenKind::char_lit(0);
  }
  char32_t c = chars_[pos_];
  if (c == '\'') {
    ++pos_;
    error(LexErrorKind::EmptyChar, start, pos_);
    return TokenKind::char_lit(0);
  }
  if (c == '\n') {
    ++pos_;
    error(LexErrorKind::UnterminatedChar, start, pos_);
    return TokenKind::char_lit(0);
  }
  char32_t value = c;
  if (c == '\\') {
    if (pos_ + 1 >= n) {
      pos_ = n;
      error(LexErrorKind::UnterminatedChar, start, n);
      return TokenKind::char_lit(0);
    }
    char32_t e = chars_[pos_ + 1];
    pos_ += 2;
    if (auto ch = escaped_char(e)) {
      value = *ch;
    } else {
      error(LexErrorKind::InvalidEscape, start, pos_, e);
      if (at(pos_, '\'')) {
        ++pos_;
      } else {
        error(LexErrorKind::UnterminatedChar, start, pos_);
      }
      return TokenKind::char_lit(0);
    }
  } else {
    ++pos_;
  }
  if (at(pos_, '\'')) {
    ++pos_;
  } else {
    error(LexErrorKind::UnterminatedChar, start, pos_);
  }
  return TokenKind::char_lit(value);
}

TokenKind Lexer::lex_ident(uint64_t start) {
  const char32_t* p = chars_.get();
  uint64_t i = pos_;
  bool ascii = p[start] < 0x80;
  // The sentinel NUL is not an identifier character.
  while (true) {
    char32_t c = p[i];
    if (ascii_is(c, kWord)) {
      ++i;
    } else if (c >= 0x80 && is_ident_continue(c)) {
      ascii = false;
      ++i;
    } else {
      break;
    }
  }
  pos_ = i;
  const TokenKind::Tag last_significant_before = last_significant_;
  last_significant_ = TokenKind::Ident;
  if (!ascii) return TokenKind::ident(encode(chars_, start, pos_));
  const uint64_t len = pos_ - start;
  // Most words fit a token's inline text: narrow them into a 16-byte buffer,
  // look keywords up there, and hand the buffer over whole.
  if (len <= TokenKind::kInlineText) {
    char buf[16] = {};
    for (uint64_t k = 0; k < len; ++k) buf[k] = static_cast<char>(p[start + k]);
    if (len <= kMaxKeywordLength) {
      if (auto kw = lookup_keyword(std::string_view(buf, len))) {
        // `x.asm` and `fun asm()` use the word as a name: no assembly body follows.
        if (kw->is(TokenKind::KwAsm) && last_significant_before != TokenKind::Dot &&
            last_significant_before != TokenKind::KwFun) {
          pending_asm_ = true;
        }
        last_significant_ = kw->tag();
        return std::move(*kw);
      }
    }
    return TokenKind::ident_inline(buf, len);
  }
  std::string word(len, '\0');
  for (uint64_t i = 0; i < len; ++i) word[i] = static_cast<char>(chars_[start + i]);
  return TokenKind::ident(std::move(word));
}

uint64_t Lexer::scan_braced() {
  const uint64_t n = size_;
  int depth = 1;
  while (pos_ < n) {
    char32_t c = chars_[pos_];
    if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return pos_++;
    }
    ++pos_;
  }
  return n;
}

TokenKind Lexer::lex_asm_body(uint64_t start) {
  (void)start;
  const uint64_t body_start = pos_;
  const uint64_t body_end = scan_braced();
  if (body_end == size_) error(LexErrorKind::UnterminatedString, size_, size_);
  return TokenKind::asm_body(dedent_asm_body(encode(chars_, body_start, body_end)));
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
