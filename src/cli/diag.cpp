#include "cli/diag.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "cli/color.h"
#include "cli/explain.h"
#include "support/file.h"
#include "support/printable.h"
#include "support/utf8.h"

namespace vevez {
namespace {

// A longer source line is shown as a window around the span, so that a
// diagnostic costs the same on a line of a megabyte as on a short one.
constexpr uint64_t kLineShownWhole = 800;
// Characters of the window before the span's start, and its whole width.
constexpr uint64_t kWindowBefore = 60;
constexpr uint64_t kWindowWidth = 240;
// The character positions between two byte positions kept for non-ASCII text.
constexpr uint64_t kCheckpointChars = 256;

// Line starts of one source, in characters and in bytes, so that every
// diagnostic of a file costs the length of its own window rather than of the
// file or of its line.
class SourceMap {
 public:
  explicit SourceMap(std::string_view source) : source_(source) {
    // A byte-order mark at the start is no part of the first line: columns
    // count from after it and the shown line leaves it out.
    const bool bom = source.starts_with("\xEF\xBB\xBF");
    line_chars_.push_back(bom ? 1 : 0);
    line_bytes_.push_back(bom ? 3 : 0);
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
    ascii_ = total_chars_ == source.size();
    if (!ascii_) {
      // The byte position of every kCheckpointChars-th character.
      size_t byte = 0;
      uint64_t index = 0;
      while (byte < source.size()) {
        if (index % kCheckpointChars == 0) checkpoints_.push_back(byte);
        byte += utf8::byte_offset(source.substr(byte), 1);
        ++index;
      }
    }
  }

  // Within the text, after a leading byte-order mark.
  uint64_t clamp(uint64_t position) const { return std::min(std::max(position, line_chars_[0]), total_chars_); }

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

  // The character just past the line's text: its line feed, or the end.
  uint64_t line_end_char(size_t line) const {
    return line + 1 < line_chars_.size() ? line_chars_[line + 1] - 1 : total_chars_;
  }

  // The byte position of a (clamped) character position.
  size_t byte_of(uint64_t position) const {
    position = clamp(position);
    if (ascii_) return static_cast<size_t>(position);
    if (position == total_chars_) return source_.size();
    size_t base = checkpoints_[position / kCheckpointChars];
    return base + utf8::byte_offset(source_.substr(base), position % kCheckpointChars);
  }

  // The text between two character positions.
  std::string_view text(uint64_t from, uint64_t to) const {
    size_t begin = byte_of(from);
    return source_.substr(begin, byte_of(to) - begin);
  }

 private:
  std::string_view source_;
  std::vector<uint64_t> line_chars_;
  std::vector<size_t> line_bytes_;
  std::vector<size_t> checkpoints_;
  uint64_t total_chars_ = 0;
  bool ascii_ = true;
};

// Appends text with its control characters escaped; returns, per character,
// nothing but the columns in all.
size_t append_shown(std::string& out, std::string_view text) {
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7f) {
      out += text[i++];
      ++columns;
      continue;
    }
    size_t len = utf8::byte_offset(text.substr(i), 1);
    for (char32_t c : utf8::decode(text.substr(i, len))) columns += append_printable(out, c);
    i += len;
  }
  return columns;
}

// The padding under text: a tab stays a tab so that the carets line up with
// the line above on a terminal, an escaped character takes its escape's width,
// any other character one space.
void append_pad(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\t') {
      out += '\t';
      ++i;
      continue;
    }
    size_t len = utf8::byte_offset(text.substr(i), 1);
    for (char32_t c : utf8::decode(text.substr(i, len))) {
      std::string escaped;
      out.append(append_printable(escaped, c), ' ');
    }
    i += len;
  }
}

std::string snippet(const SourceMap& map, uint64_t start, uint64_t end, uint64_t line_number, bool primary) {
  const bool color = use_color();
  uint64_t s = map.clamp(start);
  size_t line = map.line_index(s);
  uint64_t line_begin = map.line_start_char(line);
  uint64_t line_end = map.line_end_char(line);
  // A carriage return ending the line is part of the line end (CRLF sources).
  if (line_end > line_begin && map.text(line_end - 1, line_end) == "\r") --line_end;
  uint64_t shown_begin = line_begin, shown_end = line_end;
  if (line_end - line_begin > kLineShownWhole) {
    shown_begin =
        std::max(line_begin, std::min(s, line_end) > kWindowBefore ? std::min(s, line_end) - kWindowBefore : 0);
    shown_end = std::min(line_end, shown_begin + kWindowWidth);
  }
  const uint64_t caret_from = std::min(s, shown_end);
  const uint64_t caret_to = std::min(std::max(map.clamp(end), caret_from), shown_end);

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
  if (shown_begin > line_begin) out += "…";
  std::string_view before = map.text(shown_begin, caret_from);
  append_shown(out, before);
  std::string marked;
  size_t caret_columns = append_shown(marked, map.text(caret_from, caret_to));
  out += marked;
  append_shown(out, map.text(caret_to, shown_end));
  if (shown_end < line_end) out += "…";
  out += '\n';
  out += gutter;
  out += ' ';
  out += bar;
  out += ' ';
  if (shown_begin > line_begin) out += ' ';
  append_pad(out, before);
  std::string marks(std::max<size_t>(caret_columns, 1), '^');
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
  while (i < s.size() &&
         (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v')) {
    ++i;
  }
  return s.substr(i);
}

// A line of a message as shown: control characters escaped, and cut when a
// name or token in it is long enough to flood the terminal.
constexpr size_t kMessageLineChars = 500;
std::string shown_line(std::string_view line) { return printable(shortened(line, kMessageLineChars)); }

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
  out += paint_bold(shown_line(lines.empty() ? std::string_view() : lines[0]));
  out += '\n';
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view rest = trim_start(lines[i]);
    if (rest.empty()) continue;
    if (rest.starts_with("note:") || rest.starts_with("help:")) {
      out += rest[0] == 'n' ? note_word : help_word;
      out += ':';
      out += shown_line(rest.substr(5));
    } else {
      out += "  ";
      out += shown_line(rest);
    }
    out += '\n';
  }

  const std::string file = printable(d.file);
  out += "  " + arrow + " ";
  out += file;
  out += ':' + std::to_string(line) + ':' + std::to_string(col) + '\n';
  out += snippet(map, d.span.start, d.span.end, line, true);

  if (d.label) {
    auto [line2, col2] = map.line_col(d.label->span.start);
    out += note_word + ": ";
    out += shown_line(d.label->text);
    out += "\n  " + arrow + " ";
    out += file;
    out += ':' + std::to_string(line2) + ':' + std::to_string(col2) + '\n';
    out += snippet(map, d.label->span.start, d.label->span.end, line2, false);
  }
  for (std::string_view note : d.notes) {
    out += note_word + ": ";
    out += shown_line(note);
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
void render_errors(const std::vector<Error>& errors, std::string_view file, std::string_view source,
                   const DiagnosticSink& sink, Severity severity = Severity::Error) {
  if (errors.empty()) return;
  SourceMap map(source);
  for (const auto& e : errors) {
    std::string code(e.code());
    std::string message = e.message();
    Diagnostic d = error_view(code, message, file, source, e.span);
    d.severity = severity;
    sink(render(d, map));
  }
}

// A finding that has no place to show: the one line "error[E0nnn]: <message>".
std::string plain_error(std::string_view code, std::string_view message) {
  const bool color = use_color();
  return paint_word(ansi::kBrightRed, "error", color) + "[" + paint(ansi::kBold, code, color) +
         "]: " + shown_line(message);
}

std::vector<std::string> collected(const std::function<void(const DiagnosticSink&)>& render_all) {
  std::vector<std::string> out;
  render_all([&out](std::string text) { out.push_back(std::move(text)); });
  return out;
}

}  // namespace

std::string render_diagnostic(const Diagnostic& diagnostic) { return render(diagnostic, SourceMap(diagnostic.source)); }

std::string render_snippet(std::string_view source, uint64_t start, uint64_t end, uint64_t line_number, bool primary) {
  return snippet(SourceMap(source), start, end, line_number, primary);
}

std::pair<uint64_t, uint64_t> line_col(std::string_view source, uint64_t position) {
  return SourceMap(source).line_col(position);
}

void render_lex_errors(const std::vector<LexError>& errors, std::string_view file, std::string_view source,
                       const DiagnosticSink& sink) {
  render_errors(errors, file, source, sink);
}

void render_parse_errors(const std::vector<ParseError>& errors, std::string_view file, std::string_view source,
                         const DiagnosticSink& sink) {
  render_errors(errors, file, source, sink);
}

void render_semantic_errors(const std::vector<SemanticError>& errors, std::string_view file, std::string_view source,
                            const DiagnosticSink& sink) {
  render_semantic_errors(errors, file, source, sink, {});
}

void render_semantic_errors(const std::vector<SemanticError>& errors, std::string_view file, std::string_view source,
                            const DiagnosticSink& sink, const ModuleTextLookup& module_text) {
  if (errors.empty()) return;
  SourceMap map(source);
  // An error found in an imported module is shown against that module's text,
  // the caller's or else read once; when it cannot be read the error stays a
  // plain line.
  struct ModuleText {
    std::string source;
    SourceMap map{""};
  };
  std::map<std::string, std::unique_ptr<ModuleText>> modules;
  for (const auto& e : errors) {
    std::string code(e.code());
    std::string message = e.message();
    if (e.module.empty()) {
      sink(render(error_view(code, message, file, source, e.span), map));
      continue;
    }
    auto [it, inserted] = modules.try_emplace(e.module);
    if (inserted && module_text) {
      if (const std::string* known = module_text(e.module)) {
        it->second = std::make_unique<ModuleText>();
        it->second->source = *known;
        it->second->map = SourceMap(it->second->source);
      }
    }
    if (inserted && !it->second) {
      auto text = file::read(e.module);
      if (text && utf8::is_valid(*text)) {
        it->second = std::make_unique<ModuleText>();
        it->second->source = std::move(text).value();
        it->second->map = SourceMap(it->second->source);
      }
    }
    if (!it->second) {
      sink(plain_error(code, message));
      continue;
    }
    sink(render(error_view(code, message, e.module, it->second->source, e.span), it->second->map));
  }
}

void render_warnings(const std::vector<CheckWarning>& warnings, std::string_view file, std::string_view source,
                     const DiagnosticSink& sink) {
  render_errors(warnings, file, source, sink, Severity::Warning);
}

void render_ownership_errors(const std::vector<OwnershipError>& errors, std::string_view file, std::string_view source,
                             const DiagnosticSink& sink) {
  if (errors.empty()) return;
  SourceMap map(source);
  for (const auto& e : errors) {
    std::string code = e.code();
    std::string message = e.message();
    if (!e.span) {
      sink(plain_error(code, message));
      continue;
    }
    Diagnostic d = error_view(code, message, file, source, *e.span);
    if (e.moved_span) d.label = DiagnosticLabel{*e.moved_span, "value moved here"};
    sink(render(d, map));
  }
}

std::vector<std::string> lex_errors_to_diagnostics(const std::vector<LexError>& errors, std::string_view file,
                                                   std::string_view source) {
  return collected([&](const DiagnosticSink& sink) { render_lex_errors(errors, file, source, sink); });
}

std::vector<std::string> parse_errors_to_diagnostics(const std::vector<ParseError>& errors, std::string_view file,
                                                     std::string_view source) {
  return collected([&](const DiagnosticSink& sink) { render_parse_errors(errors, file, source, sink); });
}

std::vector<std::string> semantic_errors_to_diagnostics(const std::vector<SemanticError>& errors, std::string_view file,
                                                        std::string_view source) {
  return collected([&](const DiagnosticSink& sink) { render_semantic_errors(errors, file, source, sink); });
}

std::vector<std::string> warnings_to_diagnostics(const std::vector<CheckWarning>& warnings, std::string_view file,
                                                 std::string_view source) {
  return collected([&](const DiagnosticSink& sink) { render_warnings(warnings, file, source, sink); });
}

std::vector<std::string> ownership_errors_to_diagnostics(const std::vector<OwnershipError>& errors,
                                                         std::string_view file, std::string_view source) {
  return collected([&](const DiagnosticSink& sink) { render_ownership_errors(errors, file, source, sink); });
}

}  // namespace vevez
