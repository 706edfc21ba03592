#include "jsx/scanners.h"

#include "jsx/chars.h"
#include "jsx/markup_parser.h"

namespace vevez::jsx {
namespace {

constexpr size_t kNone = std::string_view::npos;

// Past the line comment at pos, up to (not over) its line feed.
void skip_line_comment(MarkupCursor& c) {
  size_t feed = c.text.find('\n', c.pos);
  c.pos = feed == kNone ? c.text.size() : feed;
}

// Past the block comment at pos; the "*/" is searched from after the "/*".
void skip_block_comment(MarkupCursor& c) {
  size_t close = c.text.find("*/", c.pos + 2);
  c.pos = close == kNone ? c.text.size() : close + 2;
}

JsxParseError unterminated(MarkupCursor& c) {
  c.pos = c.text.size();
  return c.error_at_end("unterminated string");
}

// Past a literal without interpolations opened by text[pos].
JsxStatus skip_plain_literal(MarkupCursor& c) {
  char quote = c.at();
  size_t p = c.pos + 1, n = c.text.size();
  while (p < n && c.text[p] != quote) p += c.text[p] == '\\' ? 2 : 1;
  if (p >= n) return Err{unterminated(c)};
  c.pos = p + 1;
  return Unit{};
}

// The last significant byte before pos in a scan of code, and where it
// stands (kNone when it stands for a literal, an element or the scan's start).
struct LastByte {
  char byte;
  size_t at = kNone;
};

// Steps over what the code scanners pass whole: a literal, a line comment (a
// block comment too when `block_comments`) or a markup element, which is
// parsed for its extent and dropped. Tells whether pos stood on one.
JsxResult<bool> step_over_part(MarkupCursor& c, LastByte& last, bool block_comments) {
  char b = c.at();
  if (b == '"' || b == '\'') {
    if (auto skipped = skip_string(c); !skipped) return Err{std::move(skipped).error()};
    last = {'"'};
    return true;
  }
  if (b == '/' && c.has(2) && c.at(1) == '/') {
    skip_line_comment(c);
    return true;
  }
  if (b == '/' && c.has(2) && c.at(1) == '*' && block_comments) {
    skip_block_comment(c);
    return true;
  }
  if (b == '<' && markup_opens_here(c.text, c.pos, last.byte, last.at)) {
    if (auto node = parse_element(c); !node) return Err{std::move(node).error()};
    last = {'>'};
    return true;
  }
  return false;
}

}  // namespace

void skip_ws_and_comments(MarkupCursor& c) {
  const size_t n = c.text.size();
  while (true) {
    while (c.pos < n && is_scan_blank(c.at())) ++c.pos;
    if (!c.has(2) || c.at() != '/') return;
    if (c.at(1) == '/') {
      skip_line_comment(c);
    } else if (c.at(1) == '*') {
      skip_block_comment(c);
    } else {
      return;
    }
  }
}

std::optional<std::string_view> read_identifier(MarkupCursor& c) {
  if (c.at_end() || !is_ident_start(c.at())) return std::nullopt;
  size_t start = c.pos++;
  while (!c.at_end() && is_ident_char(c.at())) ++c.pos;
  return c.text.substr(start, c.pos - start);
}

std::optional<std::string_view> read_tag_name(MarkupCursor& c) {
  if (c.at_end() || !is_ascii_letter(c.at())) return std::nullopt;
  size_t start = c.pos++;
  while (!c.at_end() && (is_ident_char(c.at()) || c.at() == '.')) ++c.pos;
  return c.text.substr(start, c.pos - start);
}

JsxResult<std::string_view> read_string(MarkupCursor& c) {
  size_t start = c.pos + 1;
  if (auto skipped = skip_plain_literal(c); !skipped) return Err{std::move(skipped).error()};
  return c.text.substr(start, c.pos - 1 - start);
}

// Literals and interpolations alternate: a double-quoted literal may open
// `${`, whose expression may open another literal, and so on. The open
// interpolations are kept on a list of brace counts rather than on the call
// stack, so no nesting of them can exhaust it.
JsxStatus skip_string(MarkupCursor& c) {
  if (c.at() != '"') return skip_plain_literal(c);
  const std::string_view t = c.text;
  const size_t n = t.size();
  std::vector<size_t> interpolations;  // the brace count of each open `${`
  bool in_literal = true;
  size_t p = c.pos + 1;
  while (p < n) {
    char b = t[p];
    if (in_literal) {
      if (b == '\\') {
        p += 2;
      } else if (b == '"') {
        ++p;
        if (interpolations.empty()) {
          c.pos = p;
          return Unit{};
        }
        in_literal = false;  // back in the interpolation that opened it
      } else if (b == '$' && p + 1 < n && t[p + 1] == '{') {
        p += 2;
        interpolations.push_back(1);
        in_literal = false;
      } else {
        ++p;
      }
      continue;
    }
    if (b == '"') {
      ++p;
      in_literal = true;
    } else if (b == '\'') {
      ++p;
      while (p < n && t[p] != '\'') p += t[p] == '\\' ? 2 : 1;
      if (p >= n) break;
      ++p;
    } else if (b == '{') {
      ++interpolations.back();
      ++p;
    } else if (b == '}') {
      ++p;
      if (--interpolations.back() == 0) {
        interpolations.pop_back();
        in_literal = true;  // the literal that holds it goes on
      }
    } else {
      ++p;
    }
  }
  return Err{unterminated(c)};
}

size_t literal_end(std::string_view text, size_t at) {
  MarkupCursor c(text);
  c.pos = at;
  return skip_string(c) ? c.pos : text.size();
}

bool opens_markup(char prev, std::optional<char> next) {
  constexpr std::string_view kCodeEnds = "\"')]_";
  if (is_ascii_letter(prev) || is_ascii_digit(prev) || kCodeEnds.find(prev) != std::string_view::npos) return false;
  return next && (*next == '>' || is_ascii_letter(*next));
}

bool markup_opens_here(std::string_view text, size_t lt, char prev, size_t prev_at) {
  std::optional<char> next;
  if (lt + 1 < text.size()) next = text[lt + 1];
  if (opens_markup(prev, next)) return true;
  if (!next || !(*next == '>' || is_ascii_letter(*next))) return false;
  // `return <div>`: the keyword as a whole word, nothing significant after it.
  constexpr std::string_view kReturn = "return";
  if (prev != 'n' || prev_at == kNone || prev_at + 1 < kReturn.size()) return false;
  size_t start = prev_at + 1 - kReturn.size();
  if (text.substr(start, kReturn.size()) != kReturn) return false;
  return start == 0 || !is_ident_char(text[start - 1]);
}

JsxResult<std::string_view> read_balanced(MarkupCursor& c, char open, char close) {
  const size_t start = c.pos, n = c.text.size();
  size_t depth = 1;
  LastByte last{open};
  while (c.pos < n) {
    auto stepped = step_over_part(c, last, true);
    if (!stepped) return Err{std::move(stepped).error()};
    if (*stepped) continue;
    char b = c.at();
    if (b == close) {
      if (--depth == 0) {
        std::string_view inside = c.text.substr(start, c.pos - start);
        ++c.pos;
        return inside;
      }
    } else if (b == open) {
      ++depth;
    }
    if (!is_scan_blank(b)) last = {b, c.pos};
    ++c.pos;
  }
  return Err{c.error_at_end(std::string("missing `") + close + "`")};
}

JsxResult<std::string_view> next_statement(MarkupCursor& c) {
  const size_t start = c.pos, n = c.text.size();
  long depth = 0;
  LastByte last{'\n'};
  while (c.pos < n) {
    auto stepped = step_over_part(c, last, false);  // "/*" means nothing here
    if (!stepped) return Err{std::move(stepped).error()};
    if (*stepped) continue;
    char b = c.at();
    if ((b == ';' || b == '\n') && depth <= 0) {
      std::string_view statement = c.text.substr(start, c.pos - start);
      ++c.pos;
      return trim_blanks(statement);
    }
    if (b == '(' || b == '[' || b == '{') ++depth;
    if (b == ')' || b == ']' || b == '}') --depth;
    // A line feed inside brackets counts as significant here: only the four
    // other blanks are passed over.
    if (b != ' ' && b != '\t' && b != '\f' && b != '\r') last = {b, c.pos};
    ++c.pos;
  }
  return trim_blanks(c.text.substr(start));
}

std::vector<std::string> split_top_level_typed(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::string piece;
  long depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char b = text[i];
    if (b == '"' || b == '\'') {
      size_t end = literal_end(text, i);
      piece.append(text.substr(i, end - i));
      i = end - 1;
      continue;
    }
    if (b == '(' || b == '<' || b == '[' || b == '{') {
      ++depth;
    } else if (b == ')' || b == '>' || b == ']' || b == '}') {
      --depth;
    } else if (b == separator && depth == 0) {
      pieces.push_back(std::move(piece));
      piece.clear();
      continue;
    }
    piece += b;
  }
  if (!trim(piece).empty()) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace vevez::jsx
