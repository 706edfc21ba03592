#include "cli/tools/markdown.h"

#include <algorithm>

namespace vevez::markdown {
namespace {

bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

size_t longest_run(std::string_view text, char c) {
  size_t longest = 0, run = 0;
  for (char ch : text) {
    run = ch == c ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Up to three spaces of indentation still leave a line's Markdown meaning.
size_t indent_of(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && i < 4 && line[i] == ' ') ++i;
  return i;
}

// A code fence: three or more backticks or tildes.
std::string_view fence_of(std::string_view rest) {
  if (rest.size() < 3 || (rest[0] != '`' && rest[0] != '~')) return {};
  size_t n = 0;
  while (n < rest.size() && rest[n] == rest[0]) ++n;
  if (n < 3) return {};
  // A backtick fence's info text holds no backtick.
  if (rest[0] == '`' && rest.find('`', n) != std::string_view::npos) return {};
  return rest.substr(0, n);
}

// A line of one repeated `=` or `-` (spaces allowed after), which would turn
// the text line above it into a heading.
bool is_setext_underline(std::string_view rest) {
  if (rest.empty() || (rest[0] != '=' && rest[0] != '-')) return false;
  size_t i = 0;
  while (i < rest.size() && rest[i] == rest[0]) ++i;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
  return i == rest.size();
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// HTML blocks that only end at their own closing text, not at a blank line:
// the text that would end them, or empty when the line opens none.
std::string_view html_block_end(std::string_view rest) {
  if (rest.starts_with("<!--")) return "-->";
  struct Tag {
    std::string_view open, close;
  };
  static constexpr Tag kTags[] = {
      {"<pre", "</pre>"}, {"<script", "</script>"}, {"<style", "</style>"}, {"<textarea", "</textarea>"}};
  for (const Tag& tag : kTags) {
    if (!starts_with_ci(rest, tag.open)) continue;
    const size_t after = tag.open.size();
    if (after == rest.size() || rest[after] == '>' || rest[after] == ' ' || rest[after] == '\t') return tag.close;
  }
  return {};
}

bool contains_ci(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return false;
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (starts_with_ci(text.substr(i), needle)) return true;
  }
  return false;
}

}  // namespace

std::string code_span(std::string_view text) {
  const std::string fence(longest_run(text, '`') + 1, '`');
  // A space on each side keeps a backtick at either end apart from the fence;
  // Markdown strips one such space from both ends.
  const bool pad =
      !text.empty() && (text.front() == '`' || text.back() == '`' || (text.front() == ' ' && text.back() == ' '));
  std::string out = fence;
  if (pad) out += ' ';
  out += text;
  if (pad) out += ' ';
  out += fence;
  return out;
}

std::string cell_code_span(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '|') escaped += '\\';
    escaped += c;
  }
  return code_span(escaped);
}

std::string literal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (is_ascii_punct(c)) out += '\\';
    out += c;
  }
  return out;
}

std::string doc_block(const std::vector<std::string>& lines) {
  std::string out;
  std::string_view open_fence;  // inside a code block: its fence
  std::string_view open_html;   // inside an HTML block: the text that ends it
  bool previous_is_text = false;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = lines[n];
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (n > 0) out += '\n';
    const size_t indent = indent_of(line);
    const std::string_view rest = line.substr(indent);
    if (!open_fence.empty()) {
      out += line;
      if (rest.starts_with(open_fence) && fence_of(rest).size() >= open_fence.size() &&
          rest.find_first_not_of(" \t", fence_of(rest).size()) == std::string_view::npos) {
        open_fence = {};
      }
      continue;
    }
    if (!open_html.empty()) {
      out += line;
      if (contains_ci(line, open_html)) open_html = {};
      continue;
    }
    if (indent < 4) {
      if (std::string_view f = fence_of(rest); !f.empty()) {
        open_fence = f;
        out += line;
        previous_is_text = false;
        continue;
      }
      const bool heading = rest.starts_with("#");
      const bool underline = previous_is_text && is_setext_underline(rest);
      if (heading || underline) {
        out += line.substr(0, indent);
        out += '\\';
        out += rest;
        previous_is_text = true;
        continue;
      }
      if (std::string_view end = html_block_end(rest); !end.empty()) {
        // Closed on the same line or a later one: an HTML block that ends.
        bool closed = contains_ci(rest.substr(1), end);
        for (size_t k = n + 1; !closed && k < lines.size(); ++k) closed = contains_ci(lines[k], end);
        if (closed) {
          if (!contains_ci(rest.substr(1), end)) open_html = end;
          out += line;
        } else {
          out += line.substr(0, indent);
          out += '\\';
          out += rest;
        }
        previous_is_text = true;
        continue;
      }
    }
    out += line;
    previous_is_text = !rest.empty();
  }
  if (!open_fence.empty()) {
    out += '\n';
    out += open_fence;
  }
  return out;
}

}  // namespace vevez::markdown
