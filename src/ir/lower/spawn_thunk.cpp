// The thread side of a spawn. The call's arguments travel in a heap block,
// one 8-byte slot each (16 for 128-bit integers); a generated entry function
// "__vesk_spawn_<n>" unpacks them on the new thread, frees the block, makes
// the call (by name, or through the closure in the first slot) and hands its
// result back as an i64: integers and pointers converted, floats as their
// bits, a struct as the address of a heap copy the task owns.

#include <string>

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

// What the entry function of one spawn site calls, and with what.
struct ThunkSpec {
  // The callee's symbol; empty for a call through the closure in slot 0.
  std::string target;
  std::vector<IrType> arg_types;
  std::vector<int64_t> offsets;
  IrType ret;
  // Per argument: the struct of a heap copy the thread owns and releases
  // after the call; empty for other arguments.
  std::vector<std::string> owned_structs;
  // Per argument: a closure or task the thread holds a reference to, given
  // back after the call.
  std::vector<bool> held_handles;
};

Body build_spawn_thunk(uint32_t id, const std::string& name, const ThunkSpec& spec) {
  Body b(id, name, IrType::i64(), false);
  LocalId args = b.new_local(IrType::str(), std::string("args"), 0);
  b.params.push_back(args);
  BlockId entry = b.new_block("entry");
  auto emit = [&](Inst i) { b.append_inst(entry, std::move(i)); };
  std::vector<Operand> call_args;
  for (size_t i = 0; i < spec.arg_types.size(); ++i) {
    const IrType& t = spec.arg_types[i];
    LocalId p = b.new_local(IrType::ptr(t), std::nullopt, 0);
    emit(Inst::Gep{Place::of(p), Place::of(args), i64c(spec.offsets[i]), IrType::i8()});
    LocalId v = b.new_local(t, std::nullopt, 0);
    emit(Inst::Load{Place::of(v), Place::of(p), t});
    const bool json = is_json_type(t);
    if (t == IrType::str() || json) {
      // The string (or the Json reference) is the thread's own: it is held
      // in a slot of the entry function like a variable, so the releases at
      // the return free it unless a sink parameter takes it over.
      b.local(v).drop_kind = json ? DropKind::JsonFree : DropKind::Free;
      LocalId slot = b.new_local(IrType::ptr(t), std::nullopt, 0);
      emit(Inst::StackAlloc{Place::of(slot), t});
      emit(Inst::Store{Place::of(slot), Operand::use(v)});
      v = b.new_local(t, std::nullopt, 0);
      emit(Inst::Load{Place::of(v), Place::of(slot), t});
    }
    call_args.push_back(Operand::use(v));
  }
  emit(Inst::Call{std::nullopt, RuntimeFn::CFree, {Operand::use(args)}, IrType::void_()});
  std::vector<std::pair<Operand, std::string>> released;
  for (size_t i = 0; i < spec.owned_structs.size(); ++i) {
    if (!spec.owned_structs[i].empty()) released.emplace_back(call_args[i], spec.owned_structs[i]);
  }
  // The arguments as unpacked, before the closure in slot 0 leaves the list.
  const std::vector<Operand> held = call_args;
  std::optional<Place> closure;
  if (spec.target.empty()) {
    closure = call_args.front().place();
    call_args.erase(call_args.begin());
  }
  auto call = [&](std::optional<Place> dest, const IrType& ty) {
    if (closure) {
      emit(Inst::CallIndirect{std::move(dest), *closure, std::move(call_args), ty});
    } else {
      emit(Inst::Call{std::move(dest), spec.target, std::move(call_args), ty});
    }
  };
  // The struct result comes back on the heap: the thread fills a block of
  // its own and hands over its address.
  std::optional<LocalId> heap_result;
  if (spec.ret.is(IrTypeKind::Struct)) {
    heap_result = b.new_local(IrType::ptr(spec.ret), std::nullopt, 0);
    emit(Inst::Alloc{Place::of(*heap_result), spec.ret});
    call_args.push_back(Operand::use(*heap_result));
  }
  std::optional<LocalId> r;
  if (spec.ret.is(IrTypeKind::Void)) {
    call(std::nullopt, IrType::void_());
  } else {
    IrType rt = heap_result ? IrType::ptr(spec.ret) : spec.ret;
    r = b.new_local(rt, std::nullopt, 0);
    call(Place::of(*r), rt);
  }
  if (r && spec.ret == IrType::str()) {
    // The task keeps a copy of its own, made before the arguments go; the
    // answer is released after the copy when the callee handed it over.
    if (closure) b.local(*r).drop_kind = DropKind::Free;
    LocalId copy = b.new_local(spec.ret, std::nullopt, 0);
    emit(Inst::Call{Place::of(copy), RuntimeFn::StrDup, {Operand::use(*r)}, spec.ret});
    r = copy;
  }
  for (const auto& [v, s] : released) {
    emit(Inst::Call{std::nullopt, drop_fn_name(s), {v}, IrType::void_()});
    emit(Inst::Call{std::nullopt, RuntimeFn::GenFree, {v}, IrType::void_()});
  }
  for (size_t i = 0; i < spec.held_handles.size(); ++i) {
    if (spec.held_handles[i]) emit(Inst::Call{std::nullopt, RuntimeFn::ClosureRelease, {held[i]}, IrType::void_()});
  }
  if (closure) emit(Inst::Call{std::nullopt, RuntimeFn::ClosureRelease, {Operand::use(*closure)}, IrType::void_()});
  if (!r) {
    b.set_terminator(entry, Terminator::Return{i64c(0)});
    b.compute_preds();
    return b;
  }
  LocalId out = *r;
  if (heap_result) {
    out = b.new_local(IrType::i64(), std::nullopt, 0);
    emit(Inst::Cast{Place::of(out), Operand::use(*heap_result), IrType::i64()});
  } else if (is_float_type(spec.ret)) {
    // The bits of the double, not its value converted to an integer.
    LocalId d = *r;
    if (!spec.ret.is(IrTypeKind::F64)) {
      d = b.new_local(IrType::f64(), std::nullopt, 0);
      emit(Inst::Cast{Place::of(d), Operand::use(*r), IrType::f64()});
    }
    LocalId cell = b.new_local(IrType::ptr(IrType::f64()), std::nullopt, 0);
    emit(Inst::StackAlloc{Place::of(cell), IrType::f64()});
    emit(Inst::Store{Place::of(cell), Operand::use(d)});
    out = b.new_local(IrType::i64(), std::nullopt, 0);
    emit(Inst::Load{Place::of(out), Place::of(cell), IrType::i64()});
  } else if (!spec.ret.is(IrTypeKind::I64)) {
    out = b.new_local(IrType::i64(), std::nullopt, 0);
    emit(Inst::Cast{Place::of(out), Operand::use(*r), IrType::i64()});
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

Operand FnLowerer::spawn_call(const std::string& target, std::vector<Operand> args, const IrType& ret) {
  ThunkSpec spec;
  spec.target = target;
  spec.ret = ret;
  int64_t size = 0;
  for (size_t k = 0; k < args.size(); ++k) {
    Operand& a = args[k];
    IrType t = operand_type(a);
    std::string owned;
    bool held = false;
    if (target.empty() && k == 0) {
      // The thread holds a reference to the closure, so the record and its
      // captures outlive the spawning scope until the call is done: a fresh
      // closure's own, else one retained.
      a = value_for_holder(std::move(a), false);
    } else if ((is_counted_handle(t) || t.is(IrTypeKind::Fun)) && !a.is_const()) {
      // So does a closure or task passed to the call, with a reference of
      // its own that it gives back after the call.
      LocalId h = new_temp(t);
      push(Inst::Call{Place::of(h), RuntimeFn::ClosureRetain, {std::move(a)}, t});
      a = Operand::use(h);
      held = true;
    } else if (t == IrType::str()) {
      // The thread gets its own copy of a string: the caller may free its own.
      a = dup_string(std::move(a));
    } else if (is_json_type(t) && !a.is_const()) {
      // The thread holds a reference of its own, given back after the call.
      LocalId h = new_temp(json_type());
      push(Inst::Call{Place::of(h), RuntimeFn::JsonRetain, {std::move(a)}, json_type()});
      a = Operand::use(h);
    } else if (std::optional<std::string> s = user_struct_of(t); s && a.is_use()) {
      // The thread works on a copy of its own, not on the caller's struct.
      LocalId h = new_temp(IrType::ptr(IrType::struct_(*s)));
      push(Inst::Alloc{Place::of(h), IrType::struct_(*s)});
      emit_struct_copy(Place::of(h), a, *s);
      a = Operand::use(h);
      owned = *s;
    }
    spec.owned_structs.push_back(std::move(owned));
    spec.held_handles.push_back(held);
    spec.arg_types.push_back(operand_type(a));
    spec.offsets.push_back(size);
    size += slot_width(spec.arg_types.back());
  }
  if (failed()) return void_value();
  LocalId blk = new_temp(IrType::str());
  push(Inst::Call{Place::of(blk), RuntimeFn::CMalloc, {i64c(size < 8 ? 8 : size)}, IrType::str()});
  for (size_t k = 0; k < args.size(); ++k) {
    LocalId s = new_temp(IrType::ptr(spec.arg_types[k]));
    push(Inst::Gep{Place::of(s), Place::of(blk), i64c(spec.offsets[k]), IrType::i8()});
    push(Inst::Store{Place::of(s), std::move(args[k])});
  }
  module_.refuse_if_shared();
  uint32_t n = module_.lambda_counter++;
  std::string name = "__vesk_spawn_" + std::to_string(n);
  pending_bodies_.push_back(build_spawn_thunk(generated_id(kSpawnIdBase), name, spec));
  LocalId t = new_temp(task_ptr(), DropKind::ThreadFree);
  start_thread(t, name, blk, ret);
  return Operand::use(t);
}

}  // namespace vevez::ir
