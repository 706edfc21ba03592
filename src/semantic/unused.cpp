// The unused-name warnings of one function or method body: parameters first
// (W0202), then locals (W0201). Words of an assembly body count as uses of the
// parameters, since the checker cannot read the instructions themselves.

#include "semantic/check_internal.h"

namespace vevez {

namespace {

bool skipped_name(std::string_view name) { return !name.empty() && (name == "self" || name.front() == '_'); }

bool is_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The words of an assembly text, comments ("//" to the end of the line) left out.
OrderedSet asm_words(std::string_view text) {
  OrderedSet words;
  size_t line_start = 0;
  while (line_start < text.size()) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string_view::npos) line_end = text.size();
    std::string_view line = text.substr(line_start, line_end - line_start);
    if (size_t comment = line.find("//"); comment != std::string_view::npos) line = line.substr(0, comment);
    size_t i = 0;
    while (i < line.size()) {
      if (!is_word_byte(static_cast<unsigned char>(line[i]))) {
        ++i;
        continue;
      }
      size_t start = i;
      while (i < line.size() && is_word_byte(static_cast<unsigned char>(line[i]))) ++i;
      words.insert(std::string(line.substr(start, i - start)));
    }
    line_start = line_end + 1;
  }
  return words;
}

}  // namespace

void check_unused_names(CheckContext& ctx, std::span<const ParamSpan> params) {
  std::optional<OrderedSet> words;
  if (ctx.asm_body) words = asm_words(*ctx.asm_body);

  for (const ParamSpan& p : params) {
    if (skipped_name(p.name)) continue;
    if (words && words->contains(p.name)) continue;
    if (ctx.used_names.contains(p.name)) continue;
    ctx.warnings.push_back(CheckWarning{CheckWarning::UnusedParameter, p.name, p.span});
  }

  for (const auto& [name, span] : ctx.declared_locals) {
    if (!name.empty() && name.front() == '_') continue;
    if (ctx.used_names.contains(name)) continue;
    bool is_param = false;
    for (const ParamSpan& p : params) is_param = is_param || p.name == name;
    if (is_param) continue;
    ctx.warnings.push_back(CheckWarning{CheckWarning::UnusedVariable, name, span});
  }
  // Cleared, not taken: both tables keep their storage for the next body.
  ctx.declared_locals.clear();
  ctx.used_names.clear();
}

}  // namespace vevez
