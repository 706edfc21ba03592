/*
 * Refuses names that could not serve as a single path component.
 */
#include "cli/pkg/names.h"

#include "support/printable.h"
#include "support/utf8.h"

namespace vevez::pkg {

Status check_dependency_name(std::string_view name) {
  bool usable = !name.empty() && name != "." && name != "..";
  // Decoding comes first because the controls 0x80 to 0x9f take two bytes in UTF-8.
  for (char32_t c : utf8::decode(name)) usable = usable && c != '/' && c >= 0x20 && !(c >= 0x7f && c <= 0x9f);
  if (usable) return ok_status();
  return err("`" + printable(name) +
             "` is not a usable dependency name: it must be one file name (no `/`, not `.` or `..`)");
}

}  // namespace vevez::pkg
