// Arrays of enum values with payloads (`Shape[]`): the array value points at
// element 0 of a block of record addresses behind the 64-bit length header.
// Each element is a record of the array's own: stores copy with
// __vesk_enum_dup, index reads hand out copies, a loop's variable borrows
// each element in turn (as with any-values), and the array is released with
// __vesk_array_free_enums (the drop kind ArrayFreeStructs on such an array
// names that release).

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

namespace {

IrType enum_ptr() {
  static const IrType kType = IrType::ptr(IrType::struct_(std::string(kEnum)));
  return kType;
}

}  // namespace

bool FnLowerer::is_enum_array_type(const IrType& t) { return t.is(IrTypeKind::Ptr) && t.pointee() == enum_ptr(); }

Operand FnLowerer::dup_enum(Operand value) {
  LocalId d = new_temp(enum_ptr(), DropKind::EnumFree);
  push(Inst::Call{Place::of(d), RuntimeFn::EnumDup, {std::move(value)}, enum_ptr()});
  return Operand::use(d);
}

Operand FnLowerer::enum_element_copy(Operand value) {
  // A fresh record nothing else holds (a construction, a call's result, a
  // read's copy) moves into the array; any other is copied.
  if (value.is_use() && value.place().is_local()) {
    Local& l = body_.local(value.place().local);
    if (!l.name && l.is_var == 0 && l.drop_kind == DropKind::EnumFree) {
      l.drop_kind.reset();
      return value;
    }
  }
  LocalId d = new_temp(enum_ptr());
  push(Inst::Call{Place::of(d), RuntimeFn::EnumDup, {std::move(value)}, enum_ptr()});
  return Operand::use(d);
}

Operand FnLowerer::enum_array_copy(Operand array) {
  IrType at = operand_type(array);
  LocalId d = new_temp(at, DropKind::ArrayFreeStructs);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayDupEnums, {std::move(array)}, at});
  fresh_arrays_.insert(d.index);
  return Operand::use(d);
}

Operand FnLowerer::enum_array_push(Operand array, Operand value) {
  IrType at = operand_type(array);
  Operand rec = enum_element_copy(std::move(value));
  LocalId d = new_temp(at);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayPushRaw, {std::move(array), std::move(rec)}, at});
  return Operand::use(d);
}

Operand FnLowerer::enum_array_pop(Operand array) {
  LocalId d = new_temp(enum_ptr(), DropKind::EnumFree);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayPopPtr, {std::move(array)}, enum_ptr()});
  return Operand::use(d);
}

Operand FnLowerer::assign_enum_element(const Place& element, Operand value) {
  // The copy is made before the old record goes: `xs[0] = xs[0]` reads it.
  Operand rec = enum_element_copy(std::move(value));
  LocalId old = new_temp(enum_ptr());
  push(Inst::Load{Place::of(old), element, enum_ptr()});
  push(Inst::Call{std::nullopt, RuntimeFn::EnumFree, {Operand::use(old)}, IrType::void_()});
  push(Inst::Store{element, rec});
  return rec;
}

}  // namespace vevez::ir
