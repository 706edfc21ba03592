/*
 * Cuts short code fragments apart by scanning characters, with no token stream or tree. The two
 * top-level splits drive the same bracket-counting walk, which has to advance by exactly the bytes
 * each step reports. Arrow functions are read from the front, while a lambda head is read from the
 * back, one suffix at a time. Text that does not fit gives an empty optional, which arrow_to_fun
 * turns into an error. Results held as string views point into the caller's text, so that text
 * must outlive them.
 */
#include "jsx/text_helpers.h"

#include <array>

#include "jsx/chars.h"
#include "jsx/pieces.h"
#include "jsx/scanners.h"

namespace vevez::jsx {
namespace {

// Bracket state of a walk over code: a signed depth over (), [] and {};
// literals (their interpolations included) are stepped over whole.
struct CodeWalk {
  // Signed because a stray closer takes it below zero: in `a), b` it is -1 at the comma, so the
  // comma does not count as top level.
  long depth = 0;

  // Takes text[i] into account; returns how many bytes it used (a whole
  // literal at a quote).
  size_t step(std::string_view text, size_t i) {
    char b = text[i];
    if (b == '"' || b == '\'') return literal_end(text, i) - i;
    if (b == '(' || b == '[' || b == '{') ++depth;
    if (b == ')' || b == ']' || b == '}') --depth;
    return 1;
  }
  bool at_top(std::string_view text, size_t i) const { return depth == 0 && i < text.size(); }
};

// Where the trailing run of identifier characters of text begins.
size_t ident_run_start(std::string_view text) {
  // Gives text.size() when the last byte is no identifier character, so the run taken from there
  // is empty.
  size_t i = text.size();
  while (i > 0 && is_ident_char(text[i - 1])) --i;
  return i;
}

constexpr std::array<std::string_view, 19> kDeclTypeWords = {
    "int",  "fun",  "map",  "i32",   "i64",   "any",   "ptr",    "long",   "bool",  "char",
    "auto", "uint", "byte", "float", "ulong", "short", "double", "string", "Result"};

bool is_decl_type(std::string_view type) {
  // front() is valid even for an empty type, since ident_words returns at least one piece. `int[]`
  // is matched by its first piece, `int`.
  std::string_view first = ident_words(type).front();
  for (std::string_view word : kDeclTypeWords) {
    if (first == word) return true;
  }
  return !type.empty() && type[0] >= 'A' && type[0] <= 'Z';
}

// Removes `suffix` and the white space before it; false when text does not end with it.
bool strip_suffix(std::string_view& text, std::string_view suffix) {
  // On failure text is left untouched, which lets split_lambda_head try one suffix after another.
  if (!text.ends_with(suffix)) return false;
  text = trim_end(text.substr(0, text.size() - suffix.size()));
  return true;
}

}  // namespace

std::vector<std::string> split_top_level(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  CodeWalk walk;
  size_t piece_start = 0;
  for (size_t i = 0; i < text.size();) {
    // The separator is tested before the walk takes the byte in. With a comma, `a, f(b, c)` gives
    // `a` and ` f(b, c)`, as the inner comma is at depth 1.
    if (walk.at_top(text, i) && text[i] == separator) {
      pieces.emplace_back(text.substr(piece_start, i - piece_start));
      piece_start = ++i;
      continue;
    }
    i += walk.step(text, i);
  }
  std::string_view last = text.substr(piece_start);
  if (!trim(last).empty()) pieces.emplace_back(last);
  return pieces;
}

std::optional<DeclParts> split_decl(std::string_view text) {
  CodeWalk walk;
  size_t eq = std::string_view::npos;
  for (size_t i = 0; i < text.size();) {
    if (walk.at_top(text, i) && text[i] == '=') {
      eq = i;
      break;
    }
    i += walk.step(text, i);
  }
  if (eq == std::string_view::npos) return std::nullopt;
  // Only the first top-level `=` is considered: a comparison there rejects the whole text instead
  // of moving the search on.
  if (eq + 1 < text.size() && text[eq + 1] == '=') return std::nullopt;
  std::string_view left = trim_end(text.substr(0, eq));
  if (!left.empty() && std::string_view("!*+-/<>").find(left.back()) != std::string_view::npos) return std::nullopt;
  // For `int[] xs = []` the left side is `int[] xs`: the run starts at 6, giving name `xs` and
  // type `int[]`. A plain assignment `xs = 1` leaves the type empty and is rejected below.
  size_t name_start = ident_run_start(left);
  std::string_view name = left.substr(name_start);
  std::string_view type = trim(left.substr(0, name_start));
  if (name.empty() || type.empty() || is_ascii_digit(name[0]) || !is_decl_type(type)) return std::nullopt;
  return DeclParts{std::string(type), std::string(name), std::string(trim(text.substr(eq + 1)))};
}

std::optional<ArrowParts> split_arrow(std::string_view text) {
  std::string_view t = trim_start(text);
  if (t.empty()) return std::nullopt;
  std::string_view params_text, after;
  if (t[0] == '(') {
    size_t close = t.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    params_text = t.substr(1, close - 1);
    // The search stopped at the first `)`, so an opening parenthesis in between means nested
    // parameters, as in `(a, f(b)) => c`, and these are refused.
    if (params_text.find('(') != std::string_view::npos) return std::nullopt;
    after = trim_start(t.substr(close + 1));
    if (!after.starts_with("=>")) return std::nullopt;
    return ArrowParts{name_list(params_text), after.substr(2)};
  }
  size_t run = 0;
  while (run < t.size() && is_ident_char(t[run])) ++run;
  if (run == 0 || run == t.size()) return std::nullopt;
  after = trim_start(t.substr(run));
  if (!after.starts_with("=>")) return std::nullopt;
  return ArrowParts{{std::string(t.substr(0, run))}, after.substr(2)};
}

Result<std::string> arrow_to_fun(std::string_view text, const std::vector<std::string>& types) {
  auto arrow = split_arrow(text);
  if (!arrow) return err("expected an arrow function, got `" + std::string(text) + "`");
  std::string params;
  for (size_t i = 0; i < arrow->params.size(); ++i) {
    if (i) params += ", ";
    params += i < types.size() ? types[i] : std::string("auto");
    params += ' ';
    params += arrow->params[i];
  }
  std::string_view body = trim(arrow->body);
  // Outer braces come off because the result adds its own: `(e) => { go(e) }` with types [Event]
  // becomes `fun(Event e) : void { go(e) }`. The size test also keeps front() and back() off an
  // empty body.
  if (body.size() >= 2 && body.front() == '{' && body.back() == '}') body = trim(body.substr(1, body.size() - 2));
  return "fun(" + params + ") : void { " + std::string(body) + " }";
}

std::optional<LambdaHead> split_lambda_head(std::string_view text) {
  std::string_view t = trim_end(text);
  if (t.empty()) return std::nullopt;
  LambdaHead head;
  // Suffixes come off in reverse order of writing. `xs.map(x => { return` loses `return`, `{` and
  // `=>`, leaving `xs.map(x`, hence params [x] and prefix `xs.map(`.
  if (strip_suffix(t, "return")) {
    if (!strip_suffix(t, "{")) return std::nullopt;
    head.opener = 2;
  } else if (strip_suffix(t, "(")) {
    head.opener = 1;
  }
  if (!strip_suffix(t, "=>") || t.empty()) return std::nullopt;
  if (t.back() == ')') {
    // The nearest `(` before the final `)` opens the list: `xs.map((a, i)` has it at 7, giving `a,
    // i` and the prefix `xs.map(`.
    size_t open = t.rfind('(', t.size() - 1);
    if (open == std::string_view::npos) return std::nullopt;
    head.params = name_list(t.substr(open + 1, t.size() - 1 - (open + 1)));
    head.prefix = t.substr(0, open);
  } else if (is_ident_char(t.back())) {
    size_t run = ident_run_start(t);
    head.params = {std::string(t.substr(run))};
    head.prefix = t.substr(0, run);
  } else {
    return std::nullopt;
  }
  return head;
}

std::optional<TextSplit> split_at_gt_paren(std::string_view text) {
  // `useState<int>(0)` gives `useState<int` and `0)`; the closing parenthesis stays in the second
  // part.
  size_t at = text.find(">(");
  if (at == std::string_view::npos) return std::nullopt;
  return TextSplit{text.substr(0, at), text.substr(at + 2)};
}

std::optional<TextSplit> split_at_paren(std::string_view text) {
  size_t at = text.find('(');
  if (at == std::string_view::npos) return std::nullopt;
  return TextSplit{text.substr(0, at), text.substr(at + 1)};
}

std::optional<size_t> find_open_brace(std::string_view text) {
  size_t at = text.find('{');
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::optional<size_t> rfind_close_bracket(std::string_view text) {
  size_t at = text.rfind(']');
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::string_view slice_through(std::string_view text, size_t start, size_t end) {
  // substr throws when start is past the end, and an end before start would give a wrong length;
  // both yield an empty view. An end past the text is cut off by substr.
  if (start >= text.size() || end < start) return {};
  return text.substr(start, end - start + 1);
}

std::vector<std::string_view> ident_words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!is_ident_char(text[i])) {
      words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // Pushed even when empty, so the result is never an empty vector; is_decl_type relies on this.
  words.push_back(text.substr(start));
  return words;
}

}  // namespace vevez::jsx
