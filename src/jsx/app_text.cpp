/*
 * Text helpers for the loader: path normalising, line splitting and a line-based struct scan. All
 * of it works on characters alone; the file system is not asked, so symbolic links stay
 * unresolved. scan_structs takes its lines from text_lines, follows brace depth across them and
 * passes the lines directly inside a struct to field_of. The views text_lines returns point into
 * its argument, while scan results own their strings.
 */
#include "jsx/app_text.h"

#include "jsx/chars.h"
#include "jsx/emit_services.h"

namespace vevez::jsx {

std::string normalize_path(std::string_view path) {
  bool rooted = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  // These cannot be cancelled by a later "..". For "a/../../b/./c" the first ".." removes "a", the
  // second finds nothing to remove and stays, and the result is "../b/c".
  size_t kept_up = 0;  // leading ".." components that stay
  size_t i = 0;
  while (i <= path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.size() > kept_up) {
        parts.pop_back();
      } else {
        parts.push_back(part);
        ++kept_up;
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out;
}

// A final newline adds no empty last line, but blank lines between others are kept: "a\r\n\nb"
// gives "a", "" and "b".
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(i, end - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    i = end + 1;
  }
  return lines;
}

namespace {

size_t count_of(std::string_view text, char c) {
  size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

std::string_view strip_export(std::string_view text) {
  while (text.starts_with("export ")) text.remove_prefix(7);
  return trim_start(text);
}

// The field of a line one level inside a struct, or none.
std::optional<std::pair<std::string, std::string>> field_of(std::string_view code) {
  // Leading annotations are skipped with their parentheses: `@key(id) int count = 0` leaves the
  // words int and count first, which gives the pair (count, int).
  while (code.starts_with("@")) {
    code.remove_prefix(1);
    while (!code.empty() && is_ident_char(code[0])) code.remove_prefix(1);
    if (code.starts_with("(")) {
      size_t close = code.find(')');
      if (close == std::string_view::npos) return std::nullopt;
      code.remove_prefix(close + 1);
    }
    code = trim_start(code);
  }
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < code.size()) {
    while (i < code.size() && is_scan_blank(code[i])) ++i;
    size_t start = i;
    while (i < code.size() && !is_scan_blank(code[i])) ++i;
    if (i > start) words.push_back(code.substr(start, i - start));
  }
  if (words.size() < 2) return std::nullopt;
  // A second word with any other character, such as `x,` or `f()`, means the line is no field.
  for (char c : words[1]) {
    if (!is_ident_char(c)) return std::nullopt;
  }
  return std::pair{std::string(words[1]), std::string(words[0])};
}

}  // namespace

std::vector<ScannedStruct> scan_structs(std::string_view source) {
  std::vector<ScannedStruct> found;
  std::optional<ScannedStruct> open;
  long depth = 0;
  for (std::string_view line : text_lines(source)) {
    // The comment goes before the braces are counted, so a brace inside it cannot shift the depth.
    size_t comment = line.find("//");
    std::string_view code = trim(comment == std::string_view::npos ? line : line.substr(0, comment));
    if (code.empty()) continue;
    long opens = static_cast<long>(count_of(code, '{'));
    long closes = static_cast<long>(count_of(code, '}'));
    if (!open) {
      std::string_view rest = strip_export(code);
      if (!rest.starts_with("struct ")) continue;
      std::string name = ident_prefix(rest.substr(7));
      // A struct opens only when its header line leaves a brace open.
      if (!name.empty() && opens > closes) {
        open = ScannedStruct{std::move(name), {}};
        depth = opens - closes;
      }
    } else {
      // The depth here is the one before this line's braces. A `fun` line at depth 1 is skipped
      // and raises the depth, which keeps its body out of the fields until the closing brace.
      if (depth == 1 && !code.starts_with("fun ") && !code.starts_with("}")) {
        if (auto field = field_of(code)) open->fields.push_back(std::move(*field));
      }
      depth += opens - closes;
    }
    if (open && depth <= 0) {
      found.push_back(std::move(*open));
      open.reset();
    }
  }
  return found;
}

// The last blank splits type from name, so a type may contain blanks itself: "Map<str, int> m"
// gives "Map<str, int>". A single word has no type and gives none.
std::optional<std::string> param_type_of(std::string_view param) {
  std::string_view text = trim(param);
  size_t blank = text.find_last_of(" \t\n\r\f");
  if (blank == std::string_view::npos) return std::nullopt;
  return std::string(trim(text.substr(0, blank)));
}

}  // namespace vevez::jsx
