#include "support/utf8.h"

#include <cstdint>
#include <cstring>

namespace vevez::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one sequence at text[i]; returns the code point and advances i.
char32_t decode_one(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + len > text.size()) {
    ++i;
    return kReplacement;
  }
  for (size_t k = 1; k < len; ++k) {
    uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

}  // namespace

char32_t decode_next(std::string_view text, size_t& i) { return decode_one(text, i); }

bool is_ascii(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  uint64_t high = 0;
  // Eight bytes a step, their high bits gathered: the loop vectorises.
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    high |= word;
  }
  for (; i < n; ++i) high |= bytes[i];
  return (high & 0x8080808080808080ull) == 0;
}

size_t decode_into(std::string_view text, char32_t* out) {
  char32_t* w = out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // ASCII dominates source text: widen 16 bytes at a time while none has its
    // high bit set (the copy loop vectorises).
    while (i + 16 <= n) {
      uint64_t lo, hi;
      std::memcpy(&lo, bytes + i, 8);
      std::memcpy(&hi, bytes + i + 8, 8);
      if ((lo | hi) & 0x8080808080808080ull) break;
      for (int k = 0; k < 16; ++k) w[k] = bytes[i + k];
      w += 16;
      i += 16;
    }
    if (i >= n) break;
    if (bytes[i] < 0x80) {
      *w++ = bytes[i++];
      continue;
    }
    *w++ = decode_one(text, i);
  }
  return static_cast<size_t>(w - out);
}

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out(text.size());
  out.resize(decode_into(text, out.data()));
  return out;
}

void append(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(const char32_t* begin, const char32_t* end) {
  std::string out;
  out.reserve(static_cast<size_t>(end - begin));
  for (const char32_t* p = begin; p != end; ++p) append(out, *p);
  return out;
}

bool is_valid(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    // Source text is mostly ASCII: skip it sixteen bytes a step.
    while (i + 16 <= text.size()) {
      uint64_t lo, hi;
      std::memcpy(&lo, bytes + i, 8);
      std::memcpy(&hi, bytes + i + 8, 8);
      if ((lo | hi) & 0x8080808080808080ull) break;
      i += 16;
    }
    if (i >= text.size()) break;
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    size_t start = i;
    char32_t cp = decode_one(text, i);
    if (cp == kReplacement && !(i - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) return false;
  }
  return true;
}

size_t count(std::string_view text) {
  size_t n = 0;
  size_t i = 0;
  while (i < text.size()) {
    decode_one(text, i);
    ++n;
  }
  return n;
}

size_t byte_offset(std::string_view text, size_t char_index) {
  size_t i = 0;
  for (size_t n = 0; n < char_index && i < text.size(); ++n) decode_one(text, i);
  return i;
}

std::string lossy(std::string_view bytes) {
  if (is_valid(bytes)) return std::string(bytes);
  std::vector<char32_t> chars = decode(bytes);
  return encode(chars.data(), chars.data() + chars.size());
}

}  // namespace vevez::utf8
