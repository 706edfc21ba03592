// Calls: the print and input builtins, assertions, and direct calls of the
// program's own and extern functions with defaults and inout arguments.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

bool is_assert_name(const std::string& n) { return n == "assert" || n == "assert_eq" || n == "assert_ne"; }

}  // namespace

Operand FnLowerer::finish_named_call(const std::string& callee, std::vector<Operand> args, IrType ret) {
  if (ret.is(IrTypeKind::Struct)) return emit_sret_call(callee, std::move(args), ret.name);
  if (ret.is(IrTypeKind::Void)) {
    push(Inst::Call{std::nullopt, callee, std::move(args), IrType::void_()});
    return void_value();
  }
  LocalId t = new_temp(ret);
  push(Inst::Call{Place::of(t), callee, std::move(args), ret});
  return Operand::use(t);
}

// A call whose callee is no plain name: a method, an enum variant, a generic
// or a closure value. Apart from lower_call, whose frame a chain of calls keeps.
Operand FnLowerer::lower_callee_call(const Expr& call) {
  const CallExpr& e = call.as<CallExpr>();
  if (const GenericCallExpr* g = e.callee->get_if<GenericCallExpr>()) {
    if (const IdentExpr* gn = g->callee->get_if<IdentExpr>()) {
      if (auto v = lower_model_intrinsic(gn->name, g->type_args, e.args, e.callee->span)) return *v;
      return lower_generic_call(gn->name, call);
    }
    return unsupported("calls of generic functions", e.callee->span);
  }
  if (const EnumPathExpr* ep = e.callee->get_if<EnumPathExpr>()) {
    return lower_enum_construct(ep->enum_name, ep->variant, e.args);
  }
  if (const FieldExpr* fe = e.callee->get_if<FieldExpr>()) {
    // A push onto an array variable, element or field is stored back there.
    std::optional<Operand> receiver;
    if (std::optional<Operand> v = lower_array_method(fe->name, *fe->object, e.args, receiver)) return *v;
    if (!receiver) receiver = lower_sub(*fe->object);
    return lower_method_call_on(*fe, std::move(*receiver), call);
  }
  return lower_closure_call(lower_sub(*e.callee), e);
}

Operand FnLowerer::lower_method_call_on(const FieldExpr& fe, Operand receiver, const Expr& call) {
  const CallExpr& e = call.as<CallExpr>();
  if (failed()) return void_value();
  // A struct's own methods come before those of strings, arrays and processes.
  call_receiver_ = fe.object.get();
  std::optional<Operand> sv = lower_struct_method_call(receiver, fe.name, call);
  call_receiver_ = nullptr;
  if (sv) return *sv;
  // A struct field holding a function is called like a method.
  if (std::optional<Operand> fn = field_closure(receiver, fe.name)) return lower_closure_call(*fn, e);
  if (IrType rt = operand_type(receiver); is_map_type(rt)) {
    if (std::optional<Operand> v = lower_map_method(fe.name, std::move(receiver), rt, e.args, fe.object.get()))
      return *v;
    return unsupported("method calls", e.callee->span);
  }
  if (std::optional<Operand> v = lower_value_method(fe.name, std::move(receiver), e.args, fe.object->span)) {
    return *v;
  }
  return unsupported("method calls", e.callee->span);
}

// assert, assert_eq and assert_ne with the arguments they take; nothing otherwise.
std::optional<Operand> FnLowerer::lower_assert_call(const std::string& n, std::span<const Expr> args) {
  Operand label = Operand::constant(Const::str(n), IrType::str());
  if (n == "assert" && args.size() == 1) {
    Operand c = coerce_to(lower_sub(args[0]), IrType::i64());
    push(Inst::Call{std::nullopt, RuntimeFn::Assert, {c, label}, IrType::void_()});
    return Operand::constant(Const::int_(0), IrType::i32());
  }
  if (n != "assert" && args.size() == 2) {
    Operand a = lower_sub(args[0]);
    IrType at = operand_type(a);
    Operand b = lower_sub(args[1]);
    if (at == IrType::str()) {
      // Each argument is lowered once; the runtime compares the texts.
      push(Inst::Call{std::nullopt,
                      n == "assert_eq" ? RuntimeFn::AssertEqS : RuntimeFn::AssertNeS,
                      {a, b, label},
                      IrType::void_()});
    } else if (IrType bt = operand_type(b); is_float_type(at) || is_float_type(bt)) {
      // Compared as doubles, which hold every float exactly; a failure shows
      // digits enough to tell the two apart.
      a = coerce_to(std::move(a), IrType::f64());
      b = coerce_to(std::move(b), IrType::f64());
      push(Inst::Call{std::nullopt,
                      n == "assert_eq" ? RuntimeFn::AssertEqF : RuntimeFn::AssertNeF,
                      {a, b, label},
                      IrType::void_()});
    } else if (int_bit_width(at) == 128 || int_bit_width(bt) == 128) {
      // The runtime compares 64-bit integers: 128-bit values are compared
      // here, at their own type, and a failure shows both printed.
      LocalId same = new_temp(IrType::i1());
      push(Inst::BinOp{Place::of(same), IrBinOp::Eq, a, b});
      Operand equal = coerce_to(Operand::use(same), IrType::i64());
      if (n == "assert_eq") {
        Operand left = printed_text(a);
        Operand right = printed_text(b);
        push(Inst::Call{std::nullopt, RuntimeFn::AssertEqT, {equal, left, right, label}, IrType::void_()});
      } else {
        Operand text = printed_text(a);
        push(Inst::Call{std::nullopt, RuntimeFn::AssertNeT, {equal, text, label}, IrType::void_()});
      }
    } else {
      a = coerce_to(std::move(a), IrType::i64());
      b = coerce_to(std::move(b), IrType::i64());
      push(Inst::Call{std::nullopt,
                      n == "assert_eq" ? RuntimeFn::AssertEqI : RuntimeFn::AssertNeI,
                      {a, b, label},
                      IrType::void_()});
    }
    return Operand::constant(Const::int_(0), IrType::i32());
  }
  return std::nullopt;
}

Operand FnLowerer::lower_call(const Expr& call) {
  const CallExpr& e = call.as<CallExpr>();
  if (std::optional<Operand> v = lower_chan_call(e)) return *v;
  const IdentExpr* callee = e.callee->get_if<IdentExpr>();
  if (!callee) return lower_callee_call(call);
  return lower_named_call(callee->name, call);
}

std::optional<LocalId> FnLowerer::called_variable(const std::string& n, const Expr& call) {
  std::optional<LocalId> slot = resolve_var_slot(n);
  if (!slot) return std::nullopt;
  // The checker decided: a local function value shadows the functions of its
  // name, and a variable of another type does not get in their way.
  if (const CallFact* fact = module_.facts.call_of(call)) return fact->callee == Callee::Value ? slot : std::nullopt;
  return slot;
}

Operand FnLowerer::lower_named_call(const std::string& written, const Expr& call) {
  const CallExpr& e = call.as<CallExpr>();
  std::optional<LocalId> value = called_variable(written, call);
  if (value && module_.facts.call_of(call)) return lower_closure_call(read_local(*value), e);
  // Code of an imported module calls that module's functions.
  const std::string& n = module_.scoped_fn_name(written);
  // A function of the program is called even when a builtin has its name.
  if (is_user_fn(n) && !value) {
    std::optional<std::vector<Operand>> args = lower_call_args(n, decl_of_call(call, n), e.args);
    if (!args) return void_value();
    Operand v = finish_named_call(module_.fn_symbol(n), std::move(*args), module_.fn_ret_types.at(n));
    release_struct_arg_copies();
    return v;
  }
  if (n == "Ok" && e.args.size() == 1) return lower_ok(call, e.args[0]);
  if (n == "Err" && e.args.size() == 1) return lower_err(e.args[0]);
  if (n == "println" || n == "print") return lower_print(n == "println", e.args);
  if (n == "input") return lower_input();
  if (std::optional<Operand> v = lower_builtin_call(n, e.args)) return *v;
  if (std::optional<Operand> v = lower_json_builtin(n, e.args)) return *v;

  if (is_assert_name(n)) {
    if (std::optional<Operand> v = lower_assert_call(n, e.args)) return *v;
  }

  if (std::optional<Operand> v = lower_string_builtin(n, e.args)) return *v;
  if (std::optional<Operand> v = lower_array_builtin(n, e.args)) return *v;
  if (std::optional<Operand> v = lower_file_builtin(n, e.args)) return *v;
  if (value) return lower_closure_call(read_local(*value), e);
  if (module_.generic_fns.contains(n) && !module_.fn_ret_types.contains(n)) return lower_generic_call(n, call);
  auto ret_it = module_.fn_ret_types.find(n);
  if (ret_it == module_.fn_ret_types.end()) {
    // Every name the checker accepts that is no function of the program is a
    // builtin of the runtime.
    return unsupported("calls of the builtin `" + n + "`", e.callee->span);
  }

  std::optional<std::vector<Operand>> args = lower_call_args(n, decl_of_call(call, n), e.args);
  if (!args) return void_value();
  Operand v = finish_named_call(module_.fn_symbol(n), std::move(*args), ret_it->second);
  release_struct_arg_copies();
  return v;
}

}  // namespace vevez::ir
