// Json references that change hands at calls and returns: a sink parameter
// gives its reference back when the callee returns, and a returned handle is
// released by the caller, so each needs a reference of its own.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

bool FnLowerer::names_local_variable(const Expr& e) {
  const IdentExpr* id = e.get_if<IdentExpr>();
  if (!id) return false;
  std::optional<LocalId> slot = resolve_var_slot(id->name);
  return slot && !is_param(*slot);
}

void FnLowerer::own_sink_json_args(const std::string& callee, const std::vector<const Expr*>& exprs,
                                   std::vector<Operand>& args) {
  auto sig = module_.fn_signatures.find(callee);
  if (sig == module_.fn_signatures.end() || !sig->second.params) return;
  const std::vector<Param>& params = *sig->second.params;
  for (size_t k = 0; k < args.size() && k < params.size() && k < exprs.size(); ++k) {
    if (params[k].mode != ParamMode::Sink || !is_json_type(operand_type(args[k]))) continue;
    if (names_local_variable(*exprs[k])) continue;
    // A parameter (sink or not) stays its own holder's: the callee gets another reference.
    const Operand& a = args[k];
    if (a.is_use() && a.place().is_local() && is_param(a.place().local)) {
      args[k] = call_runtime_owned(json_type(), DropKind::JsonFree, RuntimeFn::JsonRetain, {a});
      continue;
    }
    args[k] = own_json(std::move(args[k]));
  }
}

Operand FnLowerer::own_returned_json(const Expr&, Operand v) {
  if (!is_json_type(operand_type(v))) return v;
  // A variable's handle too: the caller gets a reference of its own, which
  // the function's result is then known to carry, and the variable gives
  // back its own at the return like at any other.
  return own_json(std::move(v));
}

}  // namespace vevez::ir
