#include "cli/pkg/names.h"

#include <cstdio>

namespace vevez::pkg {

std::string shown_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

Status check_dependency_name(std::string_view name) {
  bool usable = !name.empty() && name != "." && name != "..";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    usable = usable && c != '/' && byte >= 0x20 && byte != 0x7f;
  }
  if (usable) return ok_status();
  return err("`" + shown_text(name) +
             "` is not a usable dependency name: it must be one file name (no `/`, not `.` or `..`)");
}

}  // namespace vevez::pkg
