// Calls: the print and input builtins, assertions, and direct calls of the
// program's own and extern functions with defaults and inout arguments.

#include <algorithm>
#include <string>

#include "ir/lower/fn_lowerer.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

bool is_assert_name(const std::string& n) { return n == "assert" || n == "assert_eq" || n == "assert_ne"; }

}  // namespace

Operand FnLowerer::finish_named_call(const std::string& callee, std::vector<Operand> args, IrType ret) {
  if (ret.is(IrTypeKind::Struct)) return unsupported("calls of functions returning a struct");
  if (ret.is(IrTypeKind::Void)) {
    push(Inst::Call{std::nullopt, callee, std::move(args), IrType::void_()});
    return void_value();
  }
  LocalId t = new_temp(ret);
  push(Inst::Call{Place::of(t), callee, std::move(args), ret});
  return Operand::use(t);
}

Operand FnLowerer::lower_call(const CallExpr& e) {
  if (std::optional<Operand> v = lower_chan_call(e)) return *v;
  const IdentExpr* callee = e.callee->get_if<IdentExpr>();
  if (!callee) {
    if (const GenericCallExpr* g = e.callee->get_if<GenericCallExpr>()) {
      if (const IdentExpr* gn = g->callee->get_if<IdentExpr>()) return lower_generic_call(gn->name, &g->type_args, e);
      return unsupported("calls of generic functions", e.callee->span);
    }
    if (e.callee->is<FieldExpr>()) return unsupported("method calls", e.callee->span);
    return lower_closure_call(lower_sub(*e.callee), e);
  }
  const std::string& n = callee->name;
  if (n == "println" || n == "print") return lower_print(n == "println", e.args);
  if (n == "input") return lower_input();
  if (std::optional<Operand> v = lower_builtin_call(n, e.args)) return *v;

  if (is_assert_name(n)) {
    Operand label = Operand::constant(Const::str(n), IrType::str());
    if (n == "assert" && e.args.size() == 1) {
      Operand c = coerce_to(lower_sub(e.args[0]), IrType::i64());
      push(Inst::Call{std::nullopt, "__vesk_assert", {c, label}, IrType::void_()});
      return Operand::constant(Const::int_(0), IrType::i32());
    }
    if (n != "assert" && e.args.size() == 2) {
      Operand a = lower_sub(e.args[0]);
      IrType at = operand_type(a);
      Operand b = lower_sub(e.args[1]);
      if (at == IrType::str()) {
        if (n == "assert_ne") return unsupported("assert_ne on strings");
        push(Inst::Call{std::nullopt, "__vesk_assert_eq_s", {a, b, label}, IrType::void_()});
      } else {
        a = coerce_to(std::move(a), IrType::i64());
        b = coerce_to(std::move(b), IrType::i64());
        push(Inst::Call{std::nullopt, n == "assert_eq" ? "__vesk_assert_eq_i" : "__vesk_assert_ne_i", {a, b, label},
                        IrType::void_()});
      }
      return Operand::constant(Const::int_(0), IrType::i32());
    }
  }

  if (n == "len" && e.args.size() == 1) {
    Operand v = lower_sub(e.args[0]);
    if (operand_type(v) != IrType::str()) return unsupported("len of arrays", e.args[0].span);
    LocalId t = new_temp(IrType::i64());
    push(Inst::Call{Place::of(t), "strlen", {std::move(v)}, IrType::i64()});
    return Operand::use(t);
  }
  if (std::optional<Operand> v = lower_file_builtin(n, e.args)) return *v;
  if (std::optional<LocalId> fv = resolve_var_slot(n)) {
    Operand callee_value = read_local(*fv);
    if (auto s = closure_sigs_.find(fv->index); s != closure_sigs_.end()) set_closure_sig(callee_value.place().local, s->second);
    return lower_closure_call(callee_value, e);
  }
  if (module_.generic_fns.contains(n) && !module_.fn_ret_types.contains(n)) return lower_generic_call(n, nullptr, e);
  auto ret_it = module_.fn_ret_types.find(n);
  if (ret_it == module_.fn_ret_types.end()) {
    // Every name the checker accepts that is no function of the program is a
    // builtin of the runtime.
    return unsupported("calls of the builtin `" + n + "`", e.callee->span);
  }

  // The written arguments, then the declared defaults that follow them.
  std::vector<const Expr*> arg_exprs;
  for (const Expr& a : e.args) arg_exprs.push_back(&a);
  if (auto d = module_.param_defaults.find(n); d != module_.param_defaults.end()) {
    for (size_t k = arg_exprs.size(); k < d->second.size() && d->second[k]; ++k) arg_exprs.push_back(d->second[k]);
  }
  const std::vector<uint64_t>* inouts = nullptr;
  if (auto it = module_.inout_positions.find(n); it != module_.inout_positions.end()) inouts = &it->second;

  bool saved_plain = plain_fn_pointers_;
  plain_fn_pointers_ = module_.extern_fns.contains(n);
  std::vector<Operand> args;
  for (size_t k = 0; k < arg_exprs.size(); ++k) {
    const Expr& a = *arg_exprs[k];
    bool is_inout = inouts && std::find(inouts->begin(), inouts->end(), k) != inouts->end();
    if (is_inout) {
      const IdentExpr* id = a.get_if<IdentExpr>();
      std::optional<LocalId> slot = id ? resolve_var_slot(id->name) : std::nullopt;
      if (!slot) {
        plain_fn_pointers_ = saved_plain;
        return unsupported("inout arguments that are not variables", a.span);
      }
      args.push_back(Operand::use(*slot));
      continue;
    }
    const std::vector<Param>* declared = nullptr;
    if (auto sg = module_.fn_signatures.find(n); sg != module_.fn_signatures.end()) declared = sg->second.params;
    expect_fn_type(declared && k < declared->size() && (*declared)[k].ty.kind == TypeExprKind::Fun ? &(*declared)[k].ty
                                                                                                 : nullptr);
    args.push_back(lower_sub(a));
    expect_fn_type(nullptr);
  }
  plain_fn_pointers_ = saved_plain;
  if (failed()) return void_value();

  if (!inouts) {
    const std::vector<IrType>* types = nullptr;
    if (auto it = module_.param_types.find(n); it != module_.param_types.end()) types = &it->second;
    if (auto x = module_.extern_index.find(n); !types && x != module_.extern_index.end()) {
      // Extern parameters are adapted too, so that the callee receives the
      // widths its declaration names.
      types = &module_.module.externs[x->second].params;
    }
    if (types) {
      for (size_t i = 0; i < args.size() && i < types->size(); ++i) args[i] = coerce_to(std::move(args[i]), (*types)[i]);
    }
  }
  Operand result = finish_named_call(n, std::move(args), ret_it->second);
  if (auto sg = module_.fn_signatures.find(n); sg != module_.fn_signatures.end() && result.is_use()) {
    if (std::optional<ClosureSig> s = sig_from_annotation(*sg->second.ret)) set_closure_sig(result.place().local, *s);
  }
  return result;
}

}  // namespace vevez::ir
