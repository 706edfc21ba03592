// Stores into arrays of function values and of tasks (`(fun(int): int)[]`,
// `Task<long>[]`): the array holds one reference to each record. Closures and
// tasks are counted alike (a task begins with a closure's header), so the
// store takes a reference for the slot and gives the old one back with
// __vesk_closure_release. Literals, pushes, pops and copies go through the
// arrays of handles (value_boxes.h).

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

bool FnLowerer::is_counted_handle(const IrType& t) {
  return t == closure_ptr_type() || t == IrType::ptr(IrType::struct_(std::string(kTask)));
}

bool FnLowerer::is_handle_array_type(const IrType& t) {
  return t.is(IrTypeKind::Ptr) && is_counted_handle(t.pointee());
}

Operand FnLowerer::assign_handle_element(const Place& element, Operand value) {
  IrType elem = place_type(element).pointee();
  // The new reference is taken before the old goes: `fs[0] = fs[0]` reads it.
  Operand ref = value_for_holder(coerce_to(std::move(value), elem), false);
  LocalId old = new_temp(elem);
  push(Inst::Load{Place::of(old), element, elem});
  push(Inst::Call{std::nullopt, RuntimeFn::ClosureRelease, {Operand::use(old)}, IrType::void_()});
  push(Inst::Store{element, ref});
  return ref;
}

}  // namespace vevez::ir
