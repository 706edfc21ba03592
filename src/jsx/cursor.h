#pragma once
// The scanning state every parser of the UI dialect shares, and the dialect's
// parse error. Positions are byte offsets; a line is the cursor's base line
// plus the line feeds before the position.

#include <cstddef>
#include <string>
#include <string_view>

#include "support/result.h"

namespace vevez::jsx {

// The dialect's parse error. The first one ends a parse.
struct JsxParseError {
  std::string message;
  size_t line = 0;

  // "line {}: {}", how users see it.
  std::string display() const;
  friend bool operator==(const JsxParseError&, const JsxParseError&) = default;
};

template <class T>
using JsxResult = Result<T, JsxParseError>;
using JsxStatus = JsxResult<Unit>;

// How deep elements and braced expressions inside markup may nest, counted
// together. The parsers recurse once per level, and every level indents the
// generated program further, so deeper markup is refused rather than risking
// the stack or a program quadratic in size.
inline constexpr size_t kMaxMarkupNesting = 256;

struct MarkupCursor {
  std::string_view text;  // not owned
  size_t pos = 0;         // the next unread byte
  size_t base_line = 1;   // the line of text[0]
  size_t nesting = 0;     // markup levels open around pos

  MarkupCursor() = default;
  explicit MarkupCursor(std::string_view text, size_t base_line = 1) : text(text), base_line(base_line) {}
  MarkupCursor(const char* text, size_t base_line = 1) : MarkupCursor(std::string_view(text), base_line) {}
  // The cursor does not own its text: a temporary would be gone at once.
  MarkupCursor(std::string&&, size_t = 1) = delete;

  bool at_end() const { return pos >= text.size(); }
  // The byte at pos + ahead; only valid below text.size().
  char at(size_t ahead = 0) const { return text[pos + ahead]; }
  bool has(size_t count) const { return pos <= text.size() && text.size() - pos >= count; }
  bool looking_at(std::string_view s) const { return pos <= text.size() && text.substr(pos).starts_with(s); }

  // The line of byte offset p (past the end counts as the end).
  size_t line_of(size_t p) const;
  size_t line() const { return line_of(pos); }
  size_t end_line() const { return line_of(text.size()); }

  JsxParseError error(std::string message) const { return error_at(pos, std::move(message)); }
  JsxParseError error_at(size_t p, std::string message) const { return {std::move(message), line_of(p)}; }
  JsxParseError error_at_end(std::string message) const { return error_at(text.size(), std::move(message)); }

 private:
  // Lines are asked for at every element, mostly a little further on than
  // the last time: counting from the last answer keeps that linear.
  // The memo belongs to one text; another text starts it afresh.
  mutable const char* memo_text_ = nullptr;
  mutable size_t memo_size_ = 0;
  mutable size_t memo_pos_ = 0;
  mutable size_t memo_feeds_ = 0;
};

}  // namespace vevez::jsx
