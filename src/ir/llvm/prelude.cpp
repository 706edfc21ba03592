#include <string>
#include <string_view>
#include <unordered_set>

#include "ir/llvm/printer.h"
#include "ir/runtime_fns.h"
#include "support/check.h"

namespace vevez::ir::llvm {

namespace {

constexpr char kTemplate[] =
#include "ir/llvm/prelude.inc"
    ;

// prelude.ll is the text every module starts with, except that a line
// ";@declare <section>" stands for the declarations of that section of the
// runtime table (ir/runtime_fns.def), in table order.
constexpr std::string_view kMarker = ";@declare ";

// "declare <ret> @<name>(<params>)", then the attributes, for every function
// of the section that the prelude declares.
void append_declarations(std::string& out, std::string_view section) {
  bool any = false;
  for (const RuntimeFnInfo& f : runtime_fns()) {
    if (f.section != section) continue;
    any = true;
    if (!f.declared()) continue;
    out.append("declare ").append(f.ret).append(" @").append(f.name).append("(").append(f.params).append(")");
    if (!f.attributes.empty()) out.append(" ").append(f.attributes);
    out += '\n';
  }
  VEVEZ_CHECK(any, "the prelude declares a section the runtime table does not have");
}

std::string build_prelude() {
  std::string_view text(kTemplate, sizeof kTemplate - 1);
  std::string out;
  out.reserve(text.size() * 2);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    size_t end = eol == std::string_view::npos ? text.size() : eol + 1;
    std::string_view line = text.substr(pos, end - pos);
    pos = end;
    if (!line.starts_with(kMarker)) {
      out += line;
      continue;
    }
    std::string_view section = line.substr(kMarker.size());
    if (section.ends_with('\n')) section.remove_suffix(1);
    append_declarations(out, section);
  }
  return out;
}

std::unordered_set<std::string> collect_names(std::string_view text) {
  std::unordered_set<std::string> names;
  for (const RuntimeFnInfo& f : runtime_fns()) {
    if (f.home == RuntimeHome::Printer) names.emplace(f.name);
  }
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

}  // namespace

std::string_view prelude_text() {
  static const std::string kPrelude = build_prelude();
  return kPrelude;
}

const std::unordered_set<std::string>& prelude_names() {
  static const std::unordered_set<std::string> kNames = collect_names(prelude_text());
  return kNames;
}

}  // namespace vevez::ir::llvm
