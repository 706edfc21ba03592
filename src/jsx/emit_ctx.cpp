/*
 * Small helpers that shape generated names and text: one counter in the shared context keeps
 * generated names apart, a set gathers the std:ui names in use, and the text helpers indent,
 * escape and rename what the writers append.
 */
#include "jsx/emit_ctx.h"

namespace vevez::jsx {

std::string fresh_name(EmitCtx& ctx, std::string_view prefix) {
  // All prefixes draw on the same counter, so the task named after "__w1" is "__task2", never
  // "__task1".
  ++ctx.counter;
  std::string name = "__";
  name += prefix;
  name += std::to_string(ctx.counter);
  return name;
}

void note_user_ident(EmitCtx& ctx, std::string_view name) {
  if (name.starts_with("__")) return;
  if (ctx.ui_names.find(name) == ctx.ui_names.end()) ctx.ui_names.emplace(name);
}

std::string pad(size_t depth) { return std::string(depth * 4, ' '); }

std::string escape_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '$':
        // `$` has no escape in a literal; an interpolation of "$" writes it.
        if (i + 1 == text.size() || text[i + 1] == '{') {
          out += "${\"$\"}";
        } else {
          out += '$';
        }
        break;
      default: out += c;
    }
  }
  return out;
}

std::string rename_through(const ComponentScope& scope, std::string_view text) {
  return rename_idents(text, scope.rename);
}

}  // namespace vevez::jsx
