#include "cli/diag.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "cli/color.h"
#include "cli/explain.h"
#include "support/file.h"
#include "support/utf8.h"

namespace vevez {
namespace {

// Line starts of one source, in characters and in bytes, so that every
// diagnostic of a file costs the length of its own lines rather than of the file.
class SourceMap {
 public:
  explicit SourceMap(std::string_view source) : source_(source) {
    line_chars_.push_back(0);
    line_bytes_.push_back(0);
    uint64_t chars = 0;
    size_t at = 0;
    while (true) {
      const void* nl = std::memchr(source.data() + at, '\n', source.size() - at);
      size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - source.data()) : source.size();
      chars += utf8::count(source.substr(at, end - at));
      if (!nl) break;
      chars += 1;  // the line feed
      at = end + 1;
      line_chars_.push_back(chars);
      line_bytes_.push_back(at);
    }
    total_chars_ = chars;
  }

  uint64_t clamp(uint64_t position) const { return std::min(position, total_chars_); }

  // Index of the line holding the (clamped) position.
  size_t line_index(uint64_t position) const {
    position = clamp(position);
    auto it = std::upper_bound(line_chars_.begin(), line_chars_.end(), position);
    return static_cast<size_t>(it - line_chars_.begin()) - 1;
  }

  std::pair<uint64_t, uint64_t> line_col(uint64_t position) const {
    position = clamp(position);
    size_t line = line_index(position);
    return {line + 1, position - line_chars_[line] + 1};
  }

  uint64_t line_start_char(size_t line) const { return line_chars_[line]; }

  // The line's text without its line feed.
  std::string_view line_text(size_t line) const {
    size_t begin = line_bytes_[line];
    size_t end = line + 1 < line_bytes_.size() ? line_bytes_[line + 1] - 1 : source_.size();
    return source_.substr(begin, end - begin);
  }

 private:
  std::string_view source_;
  std::vector<uint64_t> line_chars_;
  std::vector<size_t> line_bytes_;
  uint64_t total_chars_ = 0;
};

std::string snippet(const SourceMap& map, uint64_t start, uint64_t end, uint64_t line_number, bool primary) {
  const bool color = use_color();
  uint64_t s = map.clamp(start);
  size_t line = map.line_index(s);
  std::string_view text = map.line_text(line);
  uint64_t column = s - map.line_start_char(line);  // characters before s on its line
  size_t before_bytes = utf8::byte_offset(text, column);
  uint64_t to_line_end = utf8::count(text.substr(before_bytes));
  uint64_t span_len = map.clamp(end) > s ? map.clamp(end) - s : 0;
  uint64_t carets = std::min(std::max<uint64_t>(to_line_end, 1), std::max<uint64_t>(span_len, 1));

  std::string number = std::to_string(line_number);
  std::string gutter = paint_blue(std::string(number.size(), ' '));
  std::string bar = paint(ansi::kBrightBlue, "|", color);

  std::string out;
  out += gutter;
  out += ' ';
  out += bar;
  out += '\n';
  out += paint_blue(number);
  out += ' ';
  out += bar;
  out += ' ';
  out += text;
  out += '\n';
  out += gutter;
  out += ' ';
  out += bar;
  out += ' ';
  // One pad character per source character; a tab stays a tab so that the
  // carets line up with the line above on a terminal.
  std::string_view before = text.substr(0, before_bytes);
  for (size_t i = 0; i < before.size();) {
    if (before[i] == '\t') {
      out += '\t';
      ++i;
      continue;
    }
    size_t next = i + utf8::byte_offset(before.substr(i), 1);
    out += ' ';
    i = next;
  }
  std::string marks(carets, '^');
  out += primary ? paint_red(marks) : paint_cyan(marks);
  out += '\n';
  return out;
}

// The lines of a message as text splits them: at line feeds, a carriage
// return before the feed dropped, no empty line after a final feed.
std::vector<std::string_view> message_lines(std::string_view message) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < message.size()) {
    size_t nl = message.find('\n', at);
    size_t end = nl == std::string_view::npos ? message.size() : nl;
    std::string_view line = message.substr(at, end - at);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return lines;
}

std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v')) {
    ++i;
  }
  return s.substr(i);
}

std::string render(const Diagnostic& d, const SourceMap& map) {
  const bool color = use_color();
  const std::string note_word = paint_word(ansi::kBrightCyan, "note", color);
  const std::string help_word = paint_word(ansi::kBrightBlue, "help", color);
  const std::string arrow = paint(ansi::kCyan, "-->", color);
  auto [line, col] = map.line_col(d.span.start);

  std::vector<std::string_view> lines = message_lines(d.message);
  std::string out;
  switch (d.severity) {
    case Severity::Error: out += paint_word(ansi::kBrightRed, "error", color); break;
    case Severity::Warning: out += paint_word(ansi::kBrightYellow, "warning", color); break;
  }
  // A diagnostic without a code (a limit of the compiler, not a rule of the
  // language) has no bracket.
  if (!d.code.empty()) {
    out += '[';
    out += paint(ansi::kBold, d.code, color);
    out += ']';
  }
  out += ": ";
  out += paint_bold(lines.empty() ? std::string_view() : lines[0]);
  out += '\n';
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view rest = trim_start(lines[i]);
    if (rest.empty()) continue;
    if (rest.starts_with("note:") || rest.starts_with("help:")) {
      out += rest[0] == 'n' ? note_word : help_word;
      out += ':';
      out += rest.substr(5);
    } else {
      out += "  ";
      out += rest;
    }
    out += '\n';
  }

  out += "  " + arrow + " ";
  out += d.file;
  out += ':' + std::to_string(line) + ':' + std::to_string(col) + '\n';
  out += snippet(map, d.span.start, d.span.end, line, true);

  if (d.label) {
    auto [line2, col2] = map.line_col(d.label->span.start);
    out += note_word + ": ";
    out += d.label->text;
    out += "\n  " + arrow + " ";
    out += d.file;
    out += ':' + std::to_string(line2) + ':' + std::to_string(col2) + '\n';
    out += snippet(map, d.label->span.start, d.label->span.end, line2, false);
  }
  for (std::string_view note : d.notes) {
    out += note_word + ": ";
    out += note;
    out += '\n';
  }
  if (d.explain_hint) {
    if (const Explanation* e = explain_code(d.code)) {
      out += help_word + ": ";
      out += e->what_to_do;
      out += "\n  " + paint(ansi::kDim, "→", color) + " run `";
      out += paint_cyan("vevez explain " + std::string(d.code));
      out += "` for full docs\n";
    }
  }
  return out;
}

// What every converter gives the renderer: an error with its code, message
// and span in the file being compiled, the explain hint on.
Diagnostic error_view(std::string_view code, std::string_view message, std::string_view file, std::string_view source,
                      Span span) {
  Diagnostic d;
  d.code = code;
  d.message = message;
  d.file = file;
  d.source = source;
  d.span = span;
  d.explain_hint = true;
  return d;
}

// Lexical, parse and checker errors and the checker's warnings render alike,
// without a label.
template <typename Error>
std::vector<std::string> render_errors(const std::vector<Error>& errors, std::string_view file, std::string_view source,
                                       Severity severity = Severity::Error) {
  std::vector<std::string> out;
  if (errors.empty()) return out;
  SourceMap map(source);
  out.reserve(errors.size());
  for (const auto& e : errors) {
    std::string code(e.code());
    std::string message = e.message();
    Diagnostic d = error_view(code, message, file, source, e.span);
    d.severity = severity;
    out.push_back(render(d, map));
  }
  return out;
}

}  // namespace

std::string render_diagnostic(const Diagnostic& diagnostic) {
  return render(diagnostic, SourceMap(diagnostic.source));
}

std::string render_snippet(std::string_view source, uint64_t start, uint64_t end, uint64_t line_number,
                           bool primary) {
  return snippet(SourceMap(source), start, end, line_number, primary);
}

std::pair<uint64_t, uint64_t> line_col(std::string_view source, uint64_t position) {
  return SourceMap(source).line_col(position);
}

std::vector<std::string> lex_errors_to_diagnostics(const std::vector<LexError>& errors, std::string_view file,
                                                   std::string_view source) {
  return render_errors(errors, file, source);
}

std::vector<std::string> parse_errors_to_diagnostics(const std::vector<ParseError>& errors, std::string_view file,
                                                     std::string_view source) {
  return render_errors(errors, file, source);
}

std::vector<std::string> semantic_errors_to_diagnostics(const std::vector<SemanticError>& errors,
                                                        std::string_view file, std::string_view source) {
  std::vector<std::string> out;
  if (errors.empty()) return out;
  SourceMap map(source);
  // An error found in an imported module is shown against that module's text,
  // read once; when it cannot be read the error stays a plain line.
  struct ModuleText {
    std::string source;
    SourceMap map{""};
  };
  std::map<std::string, std::unique_ptr<ModuleText>> modules;
  out.reserve(errors.size());
  for (const auto& e : errors) {
    std::string code(e.code());
    std::string message = e.message();
    if (e.module.empty()) {
      out.push_back(render(error_view(code, message, file, source, e.span), map));
      continue;
    }
    auto [it, inserted] = modules.try_emplace(e.module);
    if (inserted) {
      auto text = file::read(e.module);
      if (text && utf8::is_valid(*text)) {
        it->second = std::make_unique<ModuleText>();
        it->second->source = std::move(text).value();
        it->second->map = SourceMap(it->second->source);
      }
    }
    if (!it->second) {
      const bool color = use_color();
      out.push_back(paint_word(ansi::kBrightRed, "error", color) + "[" + paint(ansi::kBold, code, color) + "]: " + message);
      continue;
    }
    out.push_back(render(error_view(code, message, e.module, it->second->source, e.span), it->second->map));
  }
  return out;
}

std::vector<std::string> warnings_to_diagnostics(const std::vector<CheckWarning>& warnings, std::string_view file,
                                                 std::string_view source) {
  return render_errors(warnings, file, source, Severity::Warning);
}

std::vector<std::string> ownership_errors_to_diagnostics(const std::vector<OwnershipError>& errors,
                                                         std::string_view file, std::string_view source) {
  std::vector<std::string> out;
  if (errors.empty()) return out;
  SourceMap map(source);
  out.reserve(errors.size());
  for (const auto& e : errors) {
    std::string code = e.code();
    std::string message = e.message();
    if (!e.span) {
      const bool color = use_color();
      out.push_back(paint_word(ansi::kBrightRed, "error", color) + "[" + paint(ansi::kBold, code, color) + "]: " + message);
      continue;
    }
    Diagnostic d = error_view(code, message, file, source, *e.span);
    if (e.moved_at) d.label = DiagnosticLabel{*e.moved_at, "value moved here"};
    out.push_back(render(d, map));
  }
  return out;
}

}  // namespace vevez
