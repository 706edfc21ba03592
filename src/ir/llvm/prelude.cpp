#include <string>
#include <string_view>
#include <unordered_set>

#include "ir/llvm/printer.h"

namespace vevez::ir::llvm {

namespace {

constexpr char kPrelude[] =
#include "ir/llvm/prelude.inc"
    ;

}  // namespace

std::string_view prelude_text() { return std::string_view(kPrelude, sizeof kPrelude - 1); }

std::unordered_set<std::string> prelude_names() {
  std::unordered_set<std::string> names{"__vesk_gen_of_inline"};
  std::string_view text = prelude_text();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    // Only declarations, definitions and globals open a line with these.
    if (!line.starts_with("declare ") && !line.starts_with("define ") && !line.starts_with("@")) continue;
    size_t at = line.find('@');
    if (at == std::string_view::npos) continue;
    size_t end = at + 1;
    while (end < line.size() && line[end] != '(' && line[end] != ' ') ++end;
    names.emplace(line.substr(at + 1, end - at - 1));
  }
  return names;
}

}  // namespace vevez::ir::llvm
