#include "support/white_space.h"

#include <cstdint>

#include "support/unicode.h"

namespace vevez {
namespace {

uint8_t byte_at(std::string_view text, size_t i) { return static_cast<uint8_t>(text[i]); }

// Length of the well-formed sequence at text[i] and its code point; 0 when the
// bytes there do not form one.
size_t decode_at(std::string_view text, size_t i, char32_t& cp) {
  uint8_t b0 = byte_at(text, i);
  size_t len;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    uint8_t b = byte_at(text, i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return len;
}

// Length of the white-space character that starts at i, or 0.
size_t white_space_at(std::string_view text, size_t i) {
  char32_t cp = 0;
  size_t len = decode_at(text, i, cp);
  return len != 0 && unicode::is_white_space(cp) ? len : 0;
}

}  // namespace

size_t skip_white_space(std::string_view text, size_t from) {
  while (from < text.size()) {
    size_t len = white_space_at(text, from);
    if (len == 0) break;
    from += len;
  }
  return from;
}

std::string_view trim_white_space_end(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    // Step back to the lead byte of the last sequence (at most four bytes).
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && (byte_at(text, start) & 0xC0) == 0x80) --start;
    size_t len = white_space_at(text, start);
    if (len == 0 || start + len != end) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(text.substr(skip_white_space(text, 0)));
}

}  // namespace vevez
