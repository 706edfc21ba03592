// Spawned calls, await, and channels. A spawned call's arguments travel in a
// heap block, one 8-byte slot each (16 for 128-bit integers); a generated
// entry function "__vesk_spawn_<n>" unpacks them on the new thread, frees the
// block, calls the function and hands its result back as an i64: integers
// and pointers converted, floats as their bits.

#include <string>

#include "ir/lower/annotation.h"
#include "ir/lower/fn_lowerer.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

IrType task_ptr() { return IrType::ptr(IrType::struct_(std::string(kTask))); }
IrType chan_ptr() { return IrType::ptr(IrType::struct_(std::string(kChan))); }
Operand i64c(int64_t v) { return Operand::constant(Const::int_(v), IrType::i64()); }

}  // namespace

void FnLowerer::carry_value_info(const Operand& value, LocalId slot) {
  if (!value.is_use() || !value.place().is_local()) return;
  uint32_t from = value.place().local.index;
  if (auto s = closure_sigs_.find(from); s != closure_sigs_.end()) closure_sigs_[slot.index] = s->second;
  if (auto t = task_result_types_.find(from); t != task_result_types_.end()) task_result_types_[slot.index] = t->second;
  if (auto c = chan_elem_types_.find(from); c != chan_elem_types_.end()) chan_elem_types_[slot.index] = c->second;
  if (auto e = elem_infos_.find(from); e != elem_infos_.end()) elem_infos_[slot.index] = e->second;
}

namespace {

bool is_task_annotation(const TypeExpr& te) {
  return te.kind == TypeExprKind::Generic && te.name == "Task" && te.args.size() == 1;
}

}  // namespace

void FnLowerer::note_declared_type(const TypeExpr& te, LocalId slot) {
  if (is_task_annotation(te)) task_result_types_[slot.index] = module_.resolved_annotation_type(te.args[0]);
  if (te.kind == TypeExprKind::Array) {
    // What each element is: the function type or the task result type of
    // `(fun(int): int)[]` and `Task<long>[]`.
    const TypeExpr& inner = te.inner();
    ElemInfo info;
    if (is_task_annotation(inner)) info.task_ret = module_.resolved_annotation_type(inner.args[0]);
    info.sig = sig_from_annotation(inner);
    if (info.task_ret || info.sig) elem_infos_[slot.index] = std::move(info);
  }
  note_chan_type(te, slot);
}

void FnLowerer::note_element_info(const Operand& array, LocalId element) {
  if (!array.is_use() || !array.place().is_local()) return;
  auto it = elem_infos_.find(array.place().local.index);
  if (it == elem_infos_.end()) return;
  if (it->second.sig) closure_sigs_[element.index] = *it->second.sig;
  if (it->second.task_ret) task_result_types_[element.index] = *it->second.task_ret;
}

void FnLowerer::note_field_info(const TypeExpr& field_ty, LocalId value) {
  if (is_task_annotation(field_ty))
    task_result_types_[value.index] = module_.resolved_annotation_type(field_ty.args[0]);
  if (std::optional<ClosureSig> sig = sig_from_annotation(field_ty)) set_closure_sig(value, std::move(*sig));
}

Operand FnLowerer::lower_spawn(const SpawnExpr& e, Span span) {
  const CallExpr* call = e.call->get_if<CallExpr>();
  if (!call) return unsupported("spawns of anything but a call", span);
  const Expr& callee = *call->callee;
  if (const IdentExpr* id = callee.get_if<IdentExpr>()) {
    if (std::optional<LocalId> fv = resolve_var_slot(id->name)) {
      Operand fn = read_local(*fv);
      if (auto found = closure_sigs_.find(fv->index); found != closure_sigs_.end() && fn.is_use()) {
        set_closure_sig(fn.place().local, found->second);
      }
      return spawn_closure_call(std::move(fn), callee, call->args, span);
    }
    if (module_.fn_ret_types.contains(id->name) || module_.generic_fns.contains(id->name)) {
      return spawn_named_call(id->name, nullptr, *call);
    }
    // A builtin runs on the thread inside a closure that makes the call.
    return spawn_through_lambda(std::nullopt, *call);
  }
  if (const GenericCallExpr* g = callee.get_if<GenericCallExpr>()) {
    if (const IdentExpr* gn = g->callee->get_if<IdentExpr>(); gn && module_.generic_fns.contains(gn->name)) {
      return spawn_named_call(gn->name, &g->type_args, *call);
    }
    return spawn_through_lambda(std::nullopt, *call);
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
    return spawn_through_lambda(std::move(receiver), *call);
  }
  // An element of an array of functions, a call's result: a closure value.
  return spawn_closure_call(lower_sub(callee), callee, call->args, span);
}

Operand FnLowerer::spawn_closure_call(Operand fn, const Expr& callee, std::span<const Expr> arg_exprs, Span span) {
  if (failed()) return void_value();
  std::optional<ClosureSig> sig = closure_sig_of(fn);
  if (!sig) sig = checked_sig(callee);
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

Operand FnLowerer::spawn_named_call(const std::string& name, const CompactList<TypeExpr>* explicit_args,
                                    const CallExpr& call) {
  std::string f = name;
  // A generic function runs as the instance its arguments select.
  std::vector<Operand> lowered;
  if (!module_.fn_ret_types.contains(f)) {
    std::optional<std::string> inst;
    if (explicit_args) {
      std::vector<IrType> targs;
      for (const TypeExpr& t : *explicit_args) targs.push_back(module_.resolved_annotation_type(t));
      inst = module_.instantiate_generic_fn_explicit(f, targs);
    } else {
      std::vector<ModuleLowerer::GenericArg> infos;
      for (const Expr& a : call.args) {
        lowered.push_back(lower_sub(a));
        infos.push_back(generic_arg_info(lowered.back()));
      }
      if (failed()) return void_value();
      inst = module_.instantiate_generic_fn(f, infos);
    }
    if (failed()) return void_value();
    VEVEZ_CHECK(inst.has_value(), "a generic function has instances");
    f = *inst;
  }
  VEVEZ_CHECK(!module_.inout_positions.contains(f), "the checker refuses spawns of inout parameters");
  // The arguments are adapted to the parameters as in a call.
  const std::vector<IrType>* types = nullptr;
  if (auto it = module_.param_types.find(f); it != module_.param_types.end()) types = &it->second;
  std::vector<const Expr*> arg_exprs;
  for (const Expr& a : call.args) arg_exprs.push_back(&a);
  if (auto d = module_.param_defaults.find(f); d != module_.param_defaults.end()) {
    for (size_t k = arg_exprs.size(); k < d->second.size() && d->second[k]; ++k) arg_exprs.push_back(d->second[k]);
  }
  std::vector<Operand> args;
  for (size_t k = 0; k < arg_exprs.size(); ++k) {
    Operand a = k < lowered.size() ? std::move(lowered[k]) : lower_sub(*arg_exprs[k]);
    if (types && k < types->size()) a = coerce_to(std::move(a), (*types)[k]);
    args.push_back(std::move(a));
  }
  return spawn_call(module_.fn_symbol(f), std::move(args), module_.fn_ret_types.at(f));
}

// The call becomes the body of a lambda that takes the receiver (if any) and
// the arguments, evaluated here, as its parameters; the thread calls it.
Operand FnLowerer::spawn_through_lambda(std::optional<Operand> receiver, const CallExpr& call) {
  std::vector<Operand> args;
  if (receiver) args.push_back(std::move(*receiver));
  for (const Expr& a : call.args) args.push_back(lower_sub(a));
  if (failed()) return void_value();
  std::vector<IrType> types;
  for (const Operand& a : args) types.push_back(operand_type(a));
  const LambdaExpr& lambda = module_.spawned_call_lambda(call, receiver.has_value());
  // A method returning a struct returns it through the caller's slot: the
  // lambda says so, since a struct result cannot be inferred from a return.
  std::optional<IrType> ret;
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
  std::optional<ClosureSig> sig = closure_sig_of(fn);
  VEVEZ_CHECK(sig.has_value(), "a lambda has a signature");
  args.insert(args.begin(), std::move(fn));
  return spawn_call(std::string(), std::move(args), sig->ret);
}

Operand FnLowerer::lower_await(const AwaitExpr& e) {
  std::optional<IrType> ret;
  if (const IdentExpr* id = e.operand->get_if<IdentExpr>()) {
    if (std::optional<LocalId> slot = resolve_var_slot(id->name)) {
      if (auto it = task_result_types_.find(slot->index); it != task_result_types_.end()) ret = it->second;
    }
  }
  Operand task = lower_sub(*e.operand);
  if (operand_type(task) != task_ptr()) return task;
  if (!ret && task.is_use() && task.place().is_local()) {
    if (auto it = task_result_types_.find(task.place().local.index); it != task_result_types_.end()) ret = it->second;
  }
  IrType r = ret.value_or(IrType::i64());
  LocalId j = new_temp(IrType::i64());
  push(Inst::Call{Place::of(j), "__vesk_thread_join", {std::move(task)}, IrType::i64()});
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
    push(Inst::Call{Place::of(t), "__vesk_chan_new", {std::move(cap)}, chan_ptr()});
    return Operand::use(t);
  }
  const FieldExpr* field = e.callee->get_if<FieldExpr>();
  const IdentExpr* obj = field ? field->object->get_if<IdentExpr>() : nullptr;
  if (!obj) return std::nullopt;
  std::optional<LocalId> slot = resolve_var_slot(obj->name);
  if (!slot) return std::nullopt;
  const IrType& st = body_.local(*slot).ty;
  bool is_chan = st == chan_ptr() || (st.is(IrTypeKind::Ptr) && st.pointee() == chan_ptr());
  if (!is_chan) return std::nullopt;
  return lower_chan_method(field->name, *slot, e);
}

}  // namespace vevez::ir
