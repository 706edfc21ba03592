/*
 * Re-indents source text by counting braces, with a lexer and parser check on both sides.
 * format_source rejects input that does not lex and parse, passes the raw text to reindent, then
 * lexes and parses the result before returning it. reindent works on lines, not tokens: it trims
 * each one, indents it by the current depth and updates that depth with brace_balance.
 */
#include "cli/tools/format.h"

#include <cstdint>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/unicode.h"

namespace vevez {
namespace {

// The range from tab to carriage return includes the `\r` of a CRLF ending, so trimming a line
// also normalises its end.
bool is_ascii_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the UTF-8 sequence that ends at text[end - 1], and its code
// point; a stray byte counts as a one-byte character that is not white space.
char32_t decode_back(std::string_view text, size_t end, size_t& length) {
  // Steps back over at most three continuation bytes (10xxxxxx) to the possible lead byte. `end`
  // must be above zero.
  size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + start;
  const size_t n = end - start;
  length = 1;
  if (n == 2 && (p[0] & 0xE0) == 0xC0) {
    length = 2;
    return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
  }
  // The lead byte must announce exactly the bytes found. E2 80 83 gives 0x2000 + 0 + 3, the white
  // space U+2003.
  if (n == 3 && (p[0] & 0xF0) == 0xE0) {
    length = 3;
    return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
  }
  if (n == 4 && (p[0] & 0xF8) == 0xF0) {
    length = 4;
    return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
  }
  return 0xFFFD;
}

// The lead byte picks the length, and the bytes left are counted first, so a sequence cut short is
// not read past the end. `start` must lie inside the text.
char32_t decode_front(std::string_view text, size_t start, size_t& length) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + start;
  const size_t left = text.size() - start;
  length = 1;
  if ((p[0] & 0xE0) == 0xC0 && left >= 2) {
    length = 2;
    return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
  }
  if ((p[0] & 0xF0) == 0xE0 && left >= 3) {
    length = 3;
    return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
  }
  if ((p[0] & 0xF8) == 0xF0 && left >= 4) {
    length = 4;
    return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
  }
  return 0xFFFD;
}

// Trims Unicode White_Space at both ends; ASCII needs no decoding.
std::string_view trim(std::string_view line) {
  size_t begin = 0;
  while (begin < line.size()) {
    const auto c = static_cast<unsigned char>(line[begin]);
    if (c < 0x80) {
      if (!is_ascii_blank(c)) break;
      ++begin;
      continue;
    }
    size_t length;
    if (!unicode::is_white_space(decode_front(line, begin, length))) break;
    begin += length;
  }
  size_t end = line.size();
  // Stopping at `begin` makes a line of nothing but white space come out empty.
  while (end > begin) {
    const auto c = static_cast<unsigned char>(line[end - 1]);
    if (c < 0x80) {
      if (!is_ascii_blank(c)) break;
      --end;
      continue;
    }
    size_t length;
    if (!unicode::is_white_space(decode_back(line, end, length))) break;
    end -= length;
  }
  return line.substr(begin, end - begin);
}

// The change of nesting a trimmed line makes. Double-quoted strings hide their
// braces; single quotes and comments do not.
int32_t brace_balance(std::string_view line) {
  // The string state starts afresh on each line. `if (s == "{") {` gives 1, and `} else {` gives
  // 0.
  int32_t balance = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : line) {
    if (in_string) {
      // Tested before the quote, so an escaped quote does not end the string.
      if (escaped) {
        escaped = false;
      } else if (c == '"') {
        in_string = false;
      } else if (c == '\\') {
        escaped = true;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      ++balance;
    } else if (c == '}') {
      --balance;
    }
  }
  return balance;
}

std::vector<std::string> lex_messages(const std::vector<LexError>& errors) {
  std::vector<std::string> out;
  out.reserve(errors.size());
  for (const auto& e : errors) out.push_back(e.format_with_code());
  return out;
}

std::vector<std::string> parse_messages(const std::vector<ParseError>& errors) {
  std::vector<std::string> out;
  out.reserve(errors.size());
  for (const auto& e : errors) out.push_back(e.format_with_code());
  return out;
}

}  // namespace

// Each non-empty line is placed by the depth the lines before it left.
std::string reindent(std::string_view source) {
  std::string out;
  out.reserve(source.size() + 64);
  int32_t depth = 0;
  size_t pos = 0;
  while (pos < source.size()) {
    // A last line without a newline is still handled and gains one; a final newline does not
    // produce an extra empty line.
    size_t nl = source.find('\n', pos);
    std::string_view line = nl == std::string_view::npos ? source.substr(pos) : source.substr(pos, nl - pos);
    pos = nl == std::string_view::npos ? source.size() : nl + 1;
    const std::string_view text = trim(line);
    if (text.empty()) {
      out += '\n';
      continue;
    }
    // A leading brace closes before its own line is placed, but `depth` changes only afterwards.
    // At depth 1, `} else {` prints at level 0 and leaves the depth at 1.
    int32_t level = depth;
    if (text.front() == '}' && level > 0) --level;
    out.append(static_cast<size_t>(level) * 4, ' ');
    out += text;
    out += '\n';
    depth += brace_balance(text);
    // Surplus closing braces must not push later lines below column zero or make the count cast
    // above negative.
    if (depth < 0) depth = 0;
  }
  // Empty input becomes a single newline. After that, at most one empty line stays at the end:
  // three closing newlines shrink to two.
  if (out.empty()) out = "\n";
  while (out.size() >= 3 && out.ends_with("\n\n\n")) out.pop_back();
  return out;
}

Result<std::string, std::vector<std::string>> format_source(std::string_view source) {
  {
    // Lexer errors return before the parser runs, so messages come from one stage only. The block
    // frees the tokens and tree before the second pass.
    LexOutput lexed = lex(source);
    if (!lexed.errors.empty()) return Err{lex_messages(lexed.errors)};
    Program program = Parser(std::move(lexed.tokens)).parse_program();
    if (!program.errors.empty()) return Err{parse_messages(program.errors)};
  }
  std::string out = reindent(source);
  // The new text is returned only if it reads back, so a caller that rewrites files never receives
  // output that failed this check.
  LexOutput again = lex(out);
  if (!again.errors.empty()) return Err{std::vector<std::string>{"formatter produced invalid tokens"}};
  Program reparsed = Parser(std::move(again.tokens)).parse_program();
  if (!reparsed.errors.empty()) return Err{std::vector<std::string>{"formatter produced unparseable source"}};
  return out;
}

}  // namespace vevez
