// Spawned calls, await, and channels. A spawned call's arguments travel in a
// heap block, one 8-byte slot each (16 for 128-bit integers); a generated
// entry function "__vesk_spawn_<n>" unpacks them on the new thread, frees the
// block, calls the function and hands its result back as an i64: integers
// and pointers converted, floats as their bits.

#include <string>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

IrType task_ptr() { return IrType::ptr(IrType::struct_(std::string(kTask))); }
IrType chan_ptr() { return IrType::ptr(IrType::struct_(std::string(kChan))); }
Operand i64c(int64_t v) { return Operand::constant(Const::int_(v), IrType::i64()); }

}  // namespace

Operand FnLowerer::lower_spawn(const SpawnExpr& e, Span span) {
  const CallExpr* call = e.call->get_if<CallExpr>();
  if (!call) return unsupported("spawns of anything but a call", span);
  const Expr& callee = *call->callee;
  if (const IdentExpr* id = callee.get_if<IdentExpr>()) {
    if (std::optional<LocalId> fv = called_variable(id->name, *e.call)) {
      Operand fn = read_local(*fv);
      return spawn_closure_call(std::move(fn), callee, call->args, span);
    }
    if (module_.fn_ret_types.contains(id->name) || module_.generic_fns.contains(id->name)) {
      return spawn_named_call(id->name, *e.call);
    }
    // A builtin runs on the thread inside a closure that makes the call.
    return spawn_through_lambda(std::nullopt, *e.call);
  }
  if (const GenericCallExpr* g = callee.get_if<GenericCallExpr>()) {
    if (const IdentExpr* gn = g->callee->get_if<IdentExpr>(); gn && module_.generic_fns.contains(gn->name)) {
      return spawn_named_call(gn->name, *e.call);
    }
    return spawn_through_lambda(std::nullopt, *e.call);
  }
  if (const FieldExpr* fe = callee.get_if<FieldExpr>()) {
    Operand receiver = lower_sub(*fe->object);
    if (failed()) return void_value();
    // A function held in a struct field is called through its closure.
    if (std::optional<std::string> s = user_struct_of(operand_type(receiver))) {
      const std::string key = *s + "__" + fe->name;
      if (!module_.method_ret_types.contains(key) && !module_.generic_methods.contains(key)) {
        if (std::optional<Operand> fn = field_closure(receiver, fe->name)) {
          return spawn_closure_call(std::move(*fn), callee, call->args, span);
        }
      }
    }
    // A method runs on the thread on a copy of the receiver of its own.
    return spawn_through_lambda(std::move(receiver), *e.call);
  }
  // An element of an array of functions, a call's result: a closure value.
  return spawn_closure_call(lower_sub(callee), callee, call->args, span);
}

Operand FnLowerer::spawn_closure_call(Operand fn, const Expr& callee, std::span<const Expr> arg_exprs, Span span) {
  if (failed()) return void_value();
  std::optional<ClosureSig> sig = fn_sig_of(callee);
  if (!sig || operand_type(fn) != closure_ptr_type()) {
    return unsupported("spawns of calls of values whose function type is not known", span);
  }
  std::vector<Operand> args{std::move(fn)};
  for (size_t k = 0; k < arg_exprs.size(); ++k) {
    Operand a = lower_sub(arg_exprs[k]);
    if (k < sig->params.size()) a = coerce_to(std::move(a), sig->params[k]);
    args.push_back(std::move(a));
  }
  return spawn_call(std::string(), std::move(args), sig->ret);
}

Operand FnLowerer::spawn_named_call(const std::string& name, const Expr& call_expr) {
  const CallExpr& call = call_expr.as<CallExpr>();
  std::string f = name;
  // A generic function runs as the instance its arguments select.
  std::vector<Operand> lowered;
  if (!module_.fn_ret_types.contains(f)) {
    for (const Expr& a : call.args) lowered.push_back(lower_sub(a));
    if (failed()) return void_value();
    std::optional<std::string> inst = module_.instantiate_generic_fn(f, instance_type_args(call_expr));
    if (failed()) return void_value();
    VEVEZ_CHECK(inst.has_value(), "a generic function has instances");
    f = *inst;
  }
  const std::vector<Param>* params = module_.callee_params(f);
  for (size_t k = 0; params && k < params->size(); ++k) {
    VEVEZ_CHECK(!is_inout_param(params, k), "the checker refuses spawns of inout parameters");
  }
  // The arguments are adapted to the parameters as in a call.
  const std::vector<IrType>* types = nullptr;
  if (auto it = module_.param_types.find(f); it != module_.param_types.end()) types = &it->second;
  std::vector<const Expr*> arg_exprs;
  for (const Expr& a : call.args) arg_exprs.push_back(&a);
  while (const Expr* d = param_default(params, arg_exprs.size())) arg_exprs.push_back(d);
  std::vector<Operand> args;
  for (size_t k = 0; k < arg_exprs.size(); ++k) {
    ImportedCode code(module_.facts, k < call.args.size() ? nullptr : arg_exprs[k]);
    Operand a = k < lowered.size() ? std::move(lowered[k]) : lower_sub(*arg_exprs[k]);
    if (types && k < types->size()) a = coerce_to(std::move(a), (*types)[k]);
    args.push_back(std::move(a));
  }
  return spawn_call(module_.fn_symbol(f), std::move(args), module_.fn_ret_types.at(f));
}

// The call becomes the body of a lambda that takes the receiver (if any) and
// the arguments, evaluated here, as its parameters; the thread calls it.
Operand FnLowerer::spawn_through_lambda(std::optional<Operand> receiver, const Expr& call_expr) {
  const CallExpr& call = call_expr.as<CallExpr>();
  std::vector<Operand> args;
  if (receiver) args.push_back(std::move(*receiver));
  for (const Expr& a : call.args) args.push_back(lower_sub(a));
  if (failed()) return void_value();
  std::vector<IrType> types;
  for (const Operand& a : args) types.push_back(operand_type(a));
  const Expr& lambda = module_.spawned_call_lambda(call_expr, receiver.has_value());
  // The lambda answers what the call answers, as the checker typed it; a
  // method returning a struct returns it through the caller's slot.
  const Type& answer = module_.facts.type_of(call_expr);
  std::optional<IrType> ret;
  if (!answer.is_unknown()) ret = module_.resolved_type(answer);
  if (receiver) {
    if (std::optional<std::string> s = user_struct_of(types.front())) {
      const std::string key = *s + "__" + call.callee->as<FieldExpr>().name;
      if (auto it = module_.method_ret_types.find(key); it != module_.method_ret_types.end()) ret = it->second;
    }
  }
  lambda_types_ = LambdaTypes{types, ret};
  Operand fn = lower_lambda(lambda, span_or_empty());
  lambda_types_.reset();
  if (failed()) return void_value();
  args.insert(args.begin(), std::move(fn));
  return spawn_call(std::string(), std::move(args), ret.value_or(IrType::void_()));
}

Operand FnLowerer::lower_await(const AwaitExpr& e) {
  // What the task hands back, as the checker typed it; a word when it does not say.
  const Type& awaited = module_.facts.type_of(*e.operand);
  Operand task = lower_sub(*e.operand);
  if (operand_type(task) != task_ptr()) return task;
  IrType r = awaited.is(Type::Task) ? module_.resolved_type(awaited.inner()) : IrType::i64();
  LocalId j = new_temp(IrType::i64());
  push(Inst::Call{Place::of(j), RuntimeFn::ThreadJoin, {std::move(task)}, IrType::i64()});
  if (r.is(IrTypeKind::I64)) return Operand::use(j);
  if (r.is(IrTypeKind::Void)) return Operand::constant(Const::int_(0), IrType::i64());
  if (r.is(IrTypeKind::Struct)) {
    // The heap struct the thread filled.
    LocalId c = new_temp(IrType::ptr(r));
    push(Inst::Cast{Place::of(c), Operand::use(j), IrType::ptr(r)});
    return Operand::use(c);
  }
  if (is_float_type(r)) {
    LocalId cell = new_temp(IrType::ptr(IrType::i64()));
    append_entry(Inst::StackAlloc{Place::of(cell), IrType::i64()});
    push(Inst::Store{Place::of(cell), Operand::use(j)});
    LocalId d = new_temp(IrType::f64());
    push(Inst::Load{Place::of(d), Place::of(cell), IrType::f64()});
    if (r.is(IrTypeKind::F64)) return Operand::use(d);
    LocalId c = new_temp(r);
    push(Inst::Cast{Place::of(c), Operand::use(d), r});
    return Operand::use(c);
  }
  LocalId c = new_temp(r);
  push(Inst::Cast{Place::of(c), Operand::use(j), r});
  // The task keeps its string; every await hands back a copy of its own.
  if (r == IrType::str()) return dup_string(Operand::use(c));
  return Operand::use(c);
}

std::optional<Operand> FnLowerer::lower_chan_call(const CallExpr& e) {
  if (const IdentExpr* id = e.callee->get_if<IdentExpr>()) {
    if (id->name != "channel" || e.args.size() > 1 || var_slots_.contains("channel")) return std::nullopt;
    Operand cap = e.args.empty() ? i64c(1) : coerce_to(lower_sub(e.args[0]), IrType::i64());
    LocalId t = new_temp(chan_ptr(), DropKind::ChanFree);
    push(Inst::Call{Place::of(t), RuntimeFn::ChanNew, {std::move(cap)}, chan_ptr()});
    return Operand::use(t);
  }
  const FieldExpr* field = e.callee->get_if<FieldExpr>();
  if (!field) return std::nullopt;
  if (const IdentExpr* obj = field->object->get_if<IdentExpr>()) {
    std::optional<LocalId> slot = resolve_var_slot(obj->name);
    if (!slot) return std::nullopt;
    const IrType& st = body_.local(*slot).ty;
    bool is_chan = st == chan_ptr() || (st.is(IrTypeKind::Ptr) && st.pointee() == chan_ptr());
    if (!is_chan) return std::nullopt;
    return lower_chan_method(field->name, read_local(*slot), e);
  }
  // A channel held in a field or an element, or answered by a call: the
  // handle is read once and lent to the method.
  if (!module_.facts.type_of(*field->object).is(Type::Channel)) return std::nullopt;
  Operand chan = lower_sub(*field->object);
  if (failed()) return void_value();
  if (operand_type(chan) != chan_ptr()) return std::nullopt;
  return lower_chan_method(field->name, chan, e);
}

}  // namespace vevez::ir
