// TEMPORARY: stand-ins for checker operations whose real versions are built on
// other branches, so that this branch links and its tests run. Each one is
// deleted when the file that owns it lands; nothing here is meant to stay.

#include "semantic/check_internal.h"

namespace vevez {

// ---- replaced when check_access.cpp, check_literals.cpp and check_call.cpp (issue 9) land ----

Type check_field(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_optional_field(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_index(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_array_lit(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_map_lit(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_struct_lit(CheckContext&, const Expr&) { return Type::Unknown; }
Type check_call(CheckContext&, const Expr&) { return Type::Unknown; }

// ---- replaced when module_analyses.cpp and unused.cpp (issue 9) land ----------------------

void check_thread_reachability(CheckContext&) {}
void check_flux_cycle(CheckContext&, std::string_view, Span) {}
void check_init_cycle(CheckContext&, std::string_view, Span) {}
void check_watch_self_write(CheckContext&, std::span<const Expr>, std::span<const Stmt>, Span) {}
void check_unused_names(CheckContext& ctx, std::span<const ParamSpan>) {
  ctx.declared_locals.clear();
  ctx.used_names.clear();
}

}  // namespace vevez
