// W0203: a write that changes a plain parameter's array, map or struct. The
// parameter is the callee's own copy, so the write reaches no caller; a
// program written for shared values would compute something else in silence.

#include "semantic/check_internal.h"

namespace vevez {

namespace {

// Arguments of these types are copied into a plain parameter.
bool is_copied_type(const CheckContext& ctx, const Type& t) {
  if (t.is(Type::Array) || t.is(Type::Map)) return true;
  return t.is(Type::Named) && ctx.struct_info(t.name()) != nullptr;
}

}  // namespace

void note_copied_params(CheckContext& ctx, std::span<const Param> params) {
  ctx.copied_params.clear();
  if (ctx.scopes.empty()) return;
  const ScopeStack::Scope& scope = ctx.scopes.back();
  for (const Param& p : params) {
    if (p.mode != ParamMode::Plain) continue;
    const Symbol* s = scope.find(p.name);
    if (s && is_copied_type(ctx, s->ty)) ctx.copied_params.push_back(s);
  }
}

void warn_copied_param_write(CheckContext& ctx, const Expr& target, bool whole, Span span) {
  if (ctx.copied_params.empty() || ctx.folding_imports) return;
  const Expr* e = &target;
  bool through = whole;
  while (true) {
    if (const IndexExpr* ix = e->get_if<IndexExpr>()) {
      e = ix->object.get();
    } else if (const FieldExpr* f = e->get_if<FieldExpr>()) {
      e = f->object.get();
    } else {
      break;
    }
    through = true;
  }
  const IdentExpr* id = e->get_if<IdentExpr>();
  if (!through || !id) return;
  const Symbol* s = ctx.lookup(id->name);
  for (const Symbol* p : ctx.copied_params) {
    if (p == s) {
      ctx.warnings.push_back(CheckWarning{CheckWarning::CopiedParameterWrite, id->name, span});
      return;
    }
  }
}

}  // namespace vevez
