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

constexpr uint32_t kSpawnIdBase = 0x3FFFFFFF;

Operand i64c(int64_t v) { return Operand::constant(Const::int_(v), IrType::i64()); }
int64_t slot_width(const IrType& t) { return t.is(IrTypeKind::I128) || t.is(IrTypeKind::U128) ? 16 : 8; }
IrType task_ptr() { return IrType::ptr(IrType::struct_(std::string(kTask))); }
IrType chan_ptr() { return IrType::ptr(IrType::struct_(std::string(kChan))); }

// A struct argument travels as a heap copy of the thread's own, which the
// entry function releases after the call (owned_structs: the struct name per
// argument, empty for other arguments).
// With `via_closure` the first argument is a closure record the thread holds
// a reference to: the call goes through it and the reference is dropped after.
Body build_spawn_thunk(uint32_t id, const std::string& name, const std::string& target,
                       const std::vector<IrType>& arg_types, const std::vector<int64_t>& offsets, const IrType& ret,
                       const std::vector<std::string>& owned_structs, bool via_closure = false) {
  Body b(id, name, IrType::i64(), false);
  LocalId args = b.new_local(IrType::str(), std::string("args"), 0);
  b.params.push_back(args);
  BlockId entry = b.new_block("entry");
  std::vector<Operand> call_args;
  for (size_t i = 0; i < arg_types.size(); ++i) {
    LocalId p = b.new_local(IrType::ptr(arg_types[i]), std::nullopt, 0);
    b.append_inst(entry, Inst::Gep{Place::of(p), Place::of(args), i64c(offsets[i]), IrType::i8()});
    LocalId v = b.new_local(arg_types[i], std::nullopt, 0);
    b.append_inst(entry, Inst::Load{Place::of(v), Place::of(p), arg_types[i]});
    const bool json = is_json_type(arg_types[i]);
    if (!via_closure && (arg_types[i] == IrType::str() || json)) {
      // The string (or the Json reference) is the thread's own: it is held
      // in a slot of the entry function like a variable, so the releases at
      // the return free it unless a sink parameter takes it over.
      b.local(v).drop_kind = json ? DropKind::JsonFree : DropKind::Free;
      LocalId slot = b.new_local(IrType::ptr(arg_types[i]), std::nullopt, 0);
      b.append_inst(entry, Inst::StackAlloc{Place::of(slot), arg_types[i]});
      b.append_inst(entry, Inst::Store{Place::of(slot), Operand::use(v)});
      v = b.new_local(arg_types[i], std::nullopt, 0);
      b.append_inst(entry, Inst::Load{Place::of(v), Place::of(slot), arg_types[i]});
    }
    call_args.push_back(Operand::use(v));
  }
  b.append_inst(entry, Inst::Call{std::nullopt, RuntimeFn::CFree, {Operand::use(args)}, IrType::void_()});
  if (via_closure) {
    Place closure = call_args.front().place();
    call_args.erase(call_args.begin());
    // The strings are the thread's own copies and the closure only reads
    // them: a function value returns a string of its own.
    std::vector<Operand> strings;
    std::vector<Operand> jsons;
    for (size_t i = 1; i < arg_types.size(); ++i) {
      if (arg_types[i] == IrType::str()) strings.push_back(call_args[i - 1]);
      if (is_json_type(arg_types[i])) jsons.push_back(call_args[i - 1]);
    }
    if (ret.is(IrTypeKind::Void)) {
      b.append_inst(entry, Inst::CallIndirect{std::nullopt, closure, std::move(call_args), IrType::void_()});
    } else {
      LocalId r = b.new_local(ret, std::nullopt, 0);
      b.append_inst(entry, Inst::CallIndirect{Place::of(r), closure, std::move(call_args), ret});
      call_args = {Operand::use(r)};
      if (ret == IrType::str()) {
        // The task keeps a copy of its own, made before the arguments go;
        // the answer is released after the copy.
        b.local(r).drop_kind = DropKind::Free;
        LocalId copy = b.new_local(ret, std::nullopt, 0);
        b.append_inst(entry, Inst::Call{Place::of(copy), RuntimeFn::StrDup, {Operand::use(r)}, ret});
        call_args = {Operand::use(copy)};
      }
    }
    for (const Operand& str : strings)
      b.append_inst(entry, Inst::Call{std::nullopt, RuntimeFn::CFree, {str}, IrType::void_()});
    for (const Operand& j : jsons) {
      b.append_inst(entry, Inst::Call{std::nullopt, RuntimeFn::JsonFree, {j}, IrType::void_()});
    }
    b.append_inst(entry, Inst::Call{std::nullopt, RuntimeFn::ClosureRelease, {Operand::use(closure)}, IrType::void_()});
    LocalId out = b.new_local(IrType::i64(), std::nullopt, 0);
    if (ret.is(IrTypeKind::Void)) {
      b.set_terminator(entry, Terminator::Return{i64c(0)});
      b.compute_preds();
      return b;
    }
    Operand r = call_args.front();
    if (is_float_type(ret)) {
      LocalId d = r.place().local;
      if (!ret.is(IrTypeKind::F64)) {
        d = b.new_local(IrType::f64(), std::nullopt, 0);
        b.append_inst(entry, Inst::Cast{Place::of(d), r, IrType::f64()});
      }
      LocalId cell = b.new_local(IrType::ptr(IrType::f64()), std::nullopt, 0);
      b.append_inst(entry, Inst::StackAlloc{Place::of(cell), IrType::f64()});
      b.append_inst(entry, Inst::Store{Place::of(cell), Operand::use(d)});
      b.append_inst(entry, Inst::Load{Place::of(out), Place::of(cell), IrType::i64()});
    } else if (ret.is(IrTypeKind::I64)) {
      b.append_inst(entry, Inst::Assign{Place::of(out), r});
    } else {
      b.append_inst(entry, Inst::Cast{Place::of(out), r, IrType::i64()});
    }
    b.set_terminator(entry, Terminator::Return{Operand::use(out)});
    b.compute_preds();
    return b;
  }
  std::vector<Operand> released;
  std::vector<std::string> released_names;
  for (size_t i = 0; i < owned_structs.size(); ++i) {
    if (owned_structs[i].empty()) continue;
    released.push_back(call_args[i]);
    released_names.push_back(owned_structs[i]);
  }
  auto release_args = [&](BlockId blk) {
    for (size_t i = 0; i < released.size(); ++i) {
      b.append_inst(blk, Inst::Call{std::nullopt, drop_fn_name(released_names[i]), {released[i]}, IrType::void_()});
      b.append_inst(blk, Inst::Call{std::nullopt, RuntimeFn::GenFree, {released[i]}, IrType::void_()});
    }
  };
  if (ret.is(IrTypeKind::Void)) {
    b.append_inst(entry, Inst::Call{std::nullopt, target, std::move(call_args), IrType::void_()});
    release_args(entry);
    b.set_terminator(entry, Terminator::Return{i64c(0)});
    b.compute_preds();
    return b;
  }
  if (ret.is(IrTypeKind::Struct)) {
    // The struct comes back on the heap: the thread fills a slot of its own
    // and hands over its address.
    IrType pt = IrType::ptr(ret);
    LocalId slot = b.new_local(pt, std::nullopt, 0);
    b.append_inst(entry, Inst::Alloc{Place::of(slot), ret});
    call_args.push_back(Operand::use(slot));
    LocalId r = b.new_local(pt, std::nullopt, 0);
    b.append_inst(entry, Inst::Call{Place::of(r), target, std::move(call_args), pt});
    release_args(entry);
    LocalId out = b.new_local(IrType::i64(), std::nullopt, 0);
    b.append_inst(entry, Inst::Cast{Place::of(out), Operand::use(slot), IrType::i64()});
    b.set_terminator(entry, Terminator::Return{Operand::use(out)});
    b.compute_preds();
    return b;
  }
  LocalId r = b.new_local(ret, std::nullopt, 0);
  b.append_inst(entry, Inst::Call{Place::of(r), target, std::move(call_args), ret});
  release_args(entry);
  if (ret == IrType::str()) {
    // The task keeps a copy of its own, which outlives the arguments and
    // whatever the callee's answer pointed at; the answer itself is released
    // after the copy when the callee handed over its ownership.
    LocalId copy = b.new_local(ret, std::nullopt, 0);
    b.append_inst(entry, Inst::Call{Place::of(copy), RuntimeFn::StrDup, {Operand::use(r)}, ret});
    r = copy;
  }
  LocalId out = r;
  if (is_float_type(ret)) {
    // The bits of the double, not its value converted to an integer.
    LocalId d = r;
    if (!ret.is(IrTypeKind::F64)) {
      d = b.new_local(IrType::f64(), std::nullopt, 0);
      b.append_inst(entry, Inst::Cast{Place::of(d), Operand::use(r), IrType::f64()});
    }
    LocalId cell = b.new_local(IrType::ptr(IrType::f64()), std::nullopt, 0);
    b.append_inst(entry, Inst::StackAlloc{Place::of(cell), IrType::f64()});
    b.append_inst(entry, Inst::Store{Place::of(cell), Operand::use(d)});
    out = b.new_local(IrType::i64(), std::nullopt, 0);
    b.append_inst(entry, Inst::Load{Place::of(out), Place::of(cell), IrType::i64()});
  } else if (!ret.is(IrTypeKind::I64)) {
    out = b.new_local(IrType::i64(), std::nullopt, 0);
    b.append_inst(entry, Inst::Cast{Place::of(out), Operand::use(r), IrType::i64()});
  }
  b.set_terminator(entry, Terminator::Return{Operand::use(out)});
  b.compute_preds();
  return b;
}

// The release of a heap struct answer, which the task calls when it is freed.
Body build_result_release(uint32_t id, const std::string& name, const std::string& struct_name) {
  Body b(id, name, IrType::void_(), false);
  LocalId value = b.new_local(IrType::ptr(IrType::struct_(struct_name)), std::string("value"), 0);
  b.params.push_back(value);
  BlockId entry = b.new_block("entry");
  b.append_inst(entry, Inst::Call{std::nullopt, drop_fn_name(struct_name), {Operand::use(value)}, IrType::void_()});
  b.append_inst(entry, Inst::Call{std::nullopt, RuntimeFn::GenFree, {Operand::use(value)}, IrType::void_()});
  b.set_terminator(entry, Terminator::Return{std::nullopt});
  b.compute_preds();
  return b;
}

}  // namespace

// A task owns an answer that lives on the heap (a string, a struct) and
// releases it when the task is freed: a task may be awaited any number of
// times, so no await can take the answer over.
void FnLowerer::start_thread(LocalId task, const std::string& entry, LocalId block, const IrType& ret) {
  std::vector<Operand> args{Operand::constant(Const::fun_ptr(entry), IrType::str()), Operand::use(block)};
  std::optional<std::string> release;
  if (ret == IrType::str()) release = runtime_name(RuntimeFn::CFree);
  // A Json answer is a reference the task holds; every await lends it.
  if (is_json_type(ret)) release = runtime_name(RuntimeFn::JsonFree);
  if (std::optional<std::string> s = ret.is(IrTypeKind::Struct) ? user_struct_of(ret) : std::nullopt) {
    release = entry + "_release";
    pending_bodies_.push_back(build_result_release(generated_id(kSpawnIdBase), *release, *s));
  }
  if (!release) {
    push(Inst::Call{Place::of(task), RuntimeFn::ThreadSpawn, std::move(args), task_ptr()});
    return;
  }
  args.push_back(Operand::constant(Const::fun_ptr(*release), IrType::str()));
  push(Inst::Call{Place::of(task), RuntimeFn::ThreadSpawnOwning, std::move(args), task_ptr()});
}

Operand FnLowerer::lower_spawn(const SpawnExpr& e, Span span) {
  const CallExpr* call = e.call->get_if<CallExpr>();
  const IdentExpr* callee = call ? call->callee->get_if<IdentExpr>() : nullptr;
  if (std::optional<LocalId> fv = callee ? resolve_var_slot(callee->name) : std::nullopt) {
    // A call of a function value on a new thread: the thread holds a reference
    // to the closure record, so the record and its captures outlive the
    // spawning scope until the call is done.
    Operand fn = read_local(*fv);
    std::optional<ClosureSig> sig = fn_sig_of(*call->callee);
    if (!sig || operand_type(fn) != closure_ptr_type()) {
      return unsupported("spawns of calls of values whose function type is not known", span);
    }
    if (sig->ret.is(IrTypeKind::Struct)) {
      return unsupported("spawned calls of function values returning a struct", span);
    }
    LocalId held = new_temp(closure_ptr_type());
    push(Inst::Call{Place::of(held), RuntimeFn::ClosureRetain, {std::move(fn)}, closure_ptr_type()});
    std::vector<Operand> args{Operand::use(held)};
    std::vector<IrType> arg_types{closure_ptr_type()};
    std::vector<int64_t> offsets{0};
    int64_t size = 8;
    for (size_t k = 0; k < call->args.size(); ++k) {
      Operand a = lower_sub(call->args[k]);
      if (k < sig->params.size()) a = coerce_to(std::move(a), sig->params[k]);
      if (operand_type(a) == IrType::str()) a = dup_string(std::move(a));
      if (is_json_type(operand_type(a)) && !a.is_const()) {
        // The thread holds a reference of its own, given back after the call.
        LocalId h = new_temp(json_type());
        push(Inst::Call{Place::of(h), RuntimeFn::JsonRetain, {std::move(a)}, json_type()});
        a = Operand::use(h);
      }
      if (user_struct_of(operand_type(a))) return unsupported("struct arguments of spawned function values", span);
      arg_types.push_back(operand_type(a));
      offsets.push_back(size);
      size += slot_width(arg_types.back());
      args.push_back(std::move(a));
    }
    if (failed()) return void_value();
    LocalId blk = new_temp(IrType::str());
    push(Inst::Call{Place::of(blk), RuntimeFn::CMalloc, {i64c(size)}, IrType::str()});
    for (size_t k = 0; k < args.size(); ++k) {
      LocalId s = new_temp(IrType::ptr(arg_types[k]));
      push(Inst::Gep{Place::of(s), Place::of(blk), i64c(offsets[k]), IrType::i8()});
      push(Inst::Store{Place::of(s), std::move(args[k])});
    }
    uint32_t n = module_.lambda_counter++;
    std::string name = "__vesk_spawn_" + std::to_string(n);
    pending_bodies_.push_back(build_spawn_thunk(generated_id(kSpawnIdBase), name, std::string(), arg_types, offsets,
                                                sig->ret, std::vector<std::string>(arg_types.size()), true));
    LocalId t = new_temp(task_ptr(), DropKind::ThreadFree);
    start_thread(t, name, blk, sig->ret);
    return Operand::use(t);
  }
  if (!callee || (!module_.fn_ret_types.contains(callee->name) && !module_.generic_fns.contains(callee->name))) {
    return unsupported("spawns of anything but a call of a named function", span);
  }
  std::string f = callee->name;
  // A generic function runs as the instance its arguments select.
  std::vector<Operand> lowered;
  if (!module_.fn_ret_types.contains(f)) {
    for (const Expr& a : call->args) lowered.push_back(lower_sub(a));
    if (failed()) return void_value();
    std::optional<std::string> inst = module_.instantiate_generic_fn(f, instance_type_args(*e.call));
    if (failed()) return void_value();
    VEVEZ_CHECK(inst.has_value(), "a generic function has instances");
    f = *inst;
  }
  IrType ret = module_.fn_ret_types.at(f);
  if (module_.inout_positions.contains(f)) return unsupported("spawned calls of functions with inout parameters", span);

  // The arguments are adapted to the parameters as in a call.
  const std::vector<IrType>* types = nullptr;
  if (auto it = module_.param_types.find(f); it != module_.param_types.end()) types = &it->second;
  std::vector<const Expr*> arg_exprs;
  for (const Expr& a : call->args) arg_exprs.push_back(&a);
  if (auto d = module_.param_defaults.find(f); d != module_.param_defaults.end()) {
    for (size_t k = arg_exprs.size(); k < d->second.size() && d->second[k]; ++k) arg_exprs.push_back(d->second[k]);
  }
  std::vector<Operand> args;
  std::vector<IrType> arg_types;
  std::vector<int64_t> offsets;
  std::vector<std::string> owned_structs;
  int64_t size = 0;
  for (size_t k = 0; k < arg_exprs.size(); ++k) {
    ImportedCode code(module_.facts, k < call->args.size() ? nullptr : arg_exprs[k]);
    Operand a = k < lowered.size() ? std::move(lowered[k]) : lower_sub(*arg_exprs[k]);
    if (types && k < types->size()) a = coerce_to(std::move(a), (*types)[k]);
    // The thread gets its own copy of a string: the caller may free its own.
    if (operand_type(a) == IrType::str()) a = dup_string(std::move(a));
    if (is_json_type(operand_type(a)) && !a.is_const()) {
      // The thread holds a reference of its own, given back after the call.
      LocalId h = new_temp(json_type());
      push(Inst::Call{Place::of(h), RuntimeFn::JsonRetain, {std::move(a)}, json_type()});
      a = Operand::use(h);
    }
    std::optional<std::string> s = user_struct_of(operand_type(a));
    if (s && a.is_use()) {
      // The thread works on a copy of its own, not on the caller's struct.
      LocalId t = new_temp(IrType::ptr(IrType::struct_(*s)));
      push(Inst::Alloc{Place::of(t), IrType::struct_(*s)});
      emit_struct_copy(Place::of(t), a, *s);
      a = Operand::use(t);
    }
    owned_structs.push_back(s && a.is_use() ? *s : std::string());
    arg_types.push_back(operand_type(a));
    offsets.push_back(size);
    size += slot_width(arg_types.back());
    args.push_back(std::move(a));
  }
  if (failed()) return void_value();
  LocalId blk = new_temp(IrType::str());
  push(Inst::Call{Place::of(blk), RuntimeFn::CMalloc, {i64c(size < 8 ? 8 : size)}, IrType::str()});
  for (size_t k = 0; k < args.size(); ++k) {
    LocalId s = new_temp(IrType::ptr(arg_types[k]));
    push(Inst::Gep{Place::of(s), Place::of(blk), i64c(offsets[k]), IrType::i8()});
    push(Inst::Store{Place::of(s), std::move(args[k])});
  }
  uint32_t n = module_.lambda_counter++;
  std::string name = "__vesk_spawn_" + std::to_string(n);
  pending_bodies_.push_back(build_spawn_thunk(generated_id(kSpawnIdBase), name, module_.fn_symbol(f), arg_types,
                                              offsets, ret, owned_structs));
  LocalId t = new_temp(task_ptr(), DropKind::ThreadFree);
  start_thread(t, name, blk, ret);
  return Operand::use(t);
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
