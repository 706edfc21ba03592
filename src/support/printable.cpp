#include "support/printable.h"

#include <vector>

#include "support/utf8.h"

namespace vevez {

bool needs_escape(char32_t c) {
  if (c == '\t') return false;
  if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
  // Direction controls, and characters that show nothing (a byte-order mark
  // inside a file, zero-width spaces, line and paragraph separators). The
  // joiners stay: scripts and emoji need them.
  return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x00ad || c == 0x061c || c == 0x180e ||
         c == 0x200b || c == 0x200e || c == 0x200f || c == 0x2028 || c == 0x2029 || (c >= 0x2060 && c <= 0x2064) ||
         c == 0xfeff;
}

size_t append_printable(std::string& out, char32_t c) {
  if (!needs_escape(c)) {
    utf8::append(out, c);
    return 1;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  const size_t before = out.size();
  out += "\\u{";
  int shift = 28;
  while (shift > 0 && ((c >> shift) & 0xf) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xf];
  out += '}';
  return out.size() - before;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Plain ASCII runs are copied as they stand.
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7f) {
      out += text[i++];
      continue;
    }
    if (b < 0x80) {
      append_printable(out, b);
      ++i;
      continue;
    }
    size_t next = i + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xc0) == 0x80 && next - i < 4) ++next;
    for (char32_t c : utf8::decode(text.substr(i, next - i))) append_printable(out, c);
    i = next;
  }
  return out;
}

std::string shortened(std::string_view text, size_t max_chars) {
  size_t cut = utf8::byte_offset(text, max_chars);
  if (cut >= text.size()) return std::string(text);
  std::string out(text.substr(0, cut));
  out += "…";
  return out;
}

}  // namespace vevez
