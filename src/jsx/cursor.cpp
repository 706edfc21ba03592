/*
 * Formats parse errors and turns byte offsets into line numbers, counting only the line feeds
 * between the previously asked position and the new one.
 */
#include "jsx/cursor.h"

#include <algorithm>

namespace vevez::jsx {

std::string JsxParseError::display() const { return "line " + std::to_string(line) + ": " + message; }

size_t MarkupCursor::line_of(size_t p) const {
  p = std::min(p, text.size());
  const char* base = text.data();
  if (memo_text_ != base || memo_size_ != text.size()) {
    memo_text_ = base, memo_size_ = text.size();
    memo_pos_ = 0, memo_feeds_ = 0;
  }
  if (p >= memo_pos_) {
    memo_feeds_ += static_cast<size_t>(std::count(base + memo_pos_, base + p, '\n'));
  } else {
    // Going back from 10 to 4 subtracts the feeds in bytes 4 to 9.
    memo_feeds_ -= static_cast<size_t>(std::count(base + p, base + memo_pos_, '\n'));
  }
  memo_pos_ = p;
  return base_line + memo_feeds_;
}

}  // namespace vevez::jsx
