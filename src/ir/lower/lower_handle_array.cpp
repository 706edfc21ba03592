// Arrays of function values and of tasks (`(fun(int): int)[]`,
// `Task<long>[]`): the array value points at element 0 of a block of record
// addresses behind the 64-bit length header, and holds one reference to each
// record. Closures and tasks are counted alike (a task begins with a
// closure's header), so a store takes a reference with
// __vesk_closure_retain (a fresh value gives its own), a removal gives one
// back with __vesk_closure_release, a copy retains every element
// (__vesk_array_dup_closures) and the array is released with
// __vesk_array_free_closures.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

namespace {

IrType task_ptr() { return IrType::ptr(IrType::struct_(std::string(kTask))); }

}  // namespace

bool FnLowerer::is_counted_handle(const IrType& t) { return t == closure_ptr_type() || t == task_ptr(); }

bool FnLowerer::is_handle_array_type(const IrType& t) {
  return t.is(IrTypeKind::Ptr) && is_counted_handle(t.pointee());
}

DropKind FnLowerer::handle_drop_kind(const IrType& handle) {
  return handle == task_ptr() ? DropKind::ThreadFree : DropKind::ClosureRelease;
}

Operand FnLowerer::handle_reference(Operand value) {
  IrType t = operand_type(value);
  // A fresh value nothing else holds (a lambda, a spawn, a call's result)
  // gives its reference; any other is retained.
  if (value.is_use() && value.place().is_local()) {
    Local& l = body_.local(value.place().local);
    if (!l.name && l.is_var == 0 && l.drop_kind == handle_drop_kind(t)) {
      l.drop_kind.reset();
      return value;
    }
  }
  if (value.is_const()) return value;
  LocalId d = new_temp(t);
  push(Inst::Call{Place::of(d), RuntimeFn::ClosureRetain, {std::move(value)}, t});
  return Operand::use(d);
}

Operand FnLowerer::handle_array_copy(Operand array) {
  IrType at = operand_type(array);
  LocalId d = new_temp(at, DropKind::ArrayFreeClosures);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayDupClosures, {std::move(array)}, at});
  fresh_arrays_.insert(d.index);
  return Operand::use(d);
}

Operand FnLowerer::handle_array_push(Operand array, Operand value) {
  IrType at = operand_type(array);
  Operand ref = handle_reference(coerce_to(std::move(value), at.pointee()));
  LocalId d = new_temp(at);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayPushRaw, {std::move(array), std::move(ref)}, at});
  return Operand::use(d);
}

Operand FnLowerer::handle_array_pop(Operand array) {
  IrType elem = operand_type(array).pointee();
  // The removed element's reference is the caller's.
  LocalId d = new_temp(elem, handle_drop_kind(elem));
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayPopPtr, {std::move(array)}, elem});
  return Operand::use(d);
}

Operand FnLowerer::assign_handle_element(const Place& element, Operand value) {
  IrType elem = place_type(element).pointee();
  // The new reference is taken before the old goes: `fs[0] = fs[0]` reads it.
  Operand ref = handle_reference(coerce_to(std::move(value), elem));
  LocalId old = new_temp(elem);
  push(Inst::Load{Place::of(old), element, elem});
  push(Inst::Call{std::nullopt, RuntimeFn::ClosureRelease, {Operand::use(old)}, IrType::void_()});
  push(Inst::Store{element, ref});
  return ref;
}

}  // namespace vevez::ir
