// TEMPORARY. Minimal stand-ins for checker operations that other branches
// implement, so that this branch links and its unit tests run. Each block is
// deleted when the real operation lands on main; nothing here is the checker.

#include "semantic/check_internal.h"

namespace vevez {

// ---- replaced when issue 8 (Checker II: check_stmt.cpp) lands ----

void record_module_use(CheckContext& ctx, std::string_view name, Span span) {
  if (!ctx.mutable_vars.contains(name) || !ctx.is_module_level(name)) return;
  if (ctx.parallel_depth > 0) {
    for (const std::string& r : ctx.parallel_reported) {
      if (r == name) return;
    }
    ctx.parallel_reported.emplace_back(name);
    push_error(ctx, SemanticErrorKind::ModuleStateFromThread{"the body of `parallel for`", std::string(name), ""},
               span);
    return;
  }
  if (ctx.current_function && !ctx.current_function->name.empty()) {
    std::vector<std::string>& touched = ctx.module_touches.get_or_insert(ctx.current_function->name);
    for (const std::string& t : touched) {
      if (t == name) return;
    }
    touched.emplace_back(name);
  }
}

}  // namespace vevez
