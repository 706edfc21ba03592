// Values handed to sink parameters become the callee's, which releases them.
// A parameter that this function only borrows still belongs to its caller,
// who releases it too: the callee gets a copy of its own instead.

#include <algorithm>
#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/types.h"

namespace vevez::ir {

bool FnLowerer::is_borrowed_param(LocalId id) const {
  if (!is_param(id) || inout_params_.contains(id.index)) return false;
  auto at = std::find(body_.params.begin(), body_.params.end(), id);
  if (at == body_.params.end()) return false;
  auto k = static_cast<uint64_t>(at - body_.params.begin());
  const auto& sinks = body_.sink_param_positions;
  return std::find(sinks.begin(), sinks.end(), k) == sinks.end();
}

bool FnLowerer::is_sink_param(const std::string& callee, size_t k) const {
  const std::vector<Param>* params = module_.callee_params(callee);
  return params && k < params->size() && (*params)[k].mode == ParamMode::Sink;
}

void FnLowerer::own_sink_args(const std::string& callee, const std::vector<const Expr*>& exprs,
                              std::vector<Operand>& args) {
  own_sink_json_args(callee, exprs, args);
  for (size_t k = 0; k < args.size() && k < exprs.size(); ++k) {
    if (!is_sink_param(callee, k)) continue;
    const Operand& a = args[k];
    if (!a.is_use() || !a.place().is_local() || !is_borrowed_param(a.place().local)) continue;
    const IrType t = operand_type(a);
    if (is_json_type(t)) continue;  // given a reference of its own above
    // A struct stays its caller's storage either way: the caller releases it.
    if (t == IrType::str()) {
      args[k] = dup_string(a);
    } else if (is_array_type(t)) {
      args[k] = own_array(a, *exprs[k]);
    }
  }
}

}  // namespace vevez::ir
