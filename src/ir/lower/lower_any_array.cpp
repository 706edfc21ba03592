// Arrays of any-values (`any[]`): the array value points at element 0 of a
// block of record addresses behind the 64-bit length header; each record is
// a heap any-value that the array owns (made with __vesk_any_heap_copy and
// released with __vesk_any_array_free). Reads lend the record: a reader that
// keeps the value copies it, as any-values are copied everywhere else.

#include <string>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

namespace {

IrType record_ptr() { return IrType::ptr(IrType::struct_(std::string(kAny))); }
Operand i64c(Int128 v) { return Operand::constant(Const::int_(v), IrType::i64()); }

// A heap record of the array's own holding the value.
Operand heap_record(FnLowerer& f, Operand value) {
  Operand boxed = f.box_any(std::move(value));
  LocalId h = f.new_temp(record_ptr());
  f.push(Inst::Call{Place::of(h), RuntimeFn::AnyHeapCopy, {std::move(boxed)}, record_ptr()});
  return Operand::use(h);
}

// The element code and size with which the runtime boxes an array of this
// element type; none for element types it cannot box.
std::optional<std::pair<int32_t, int64_t>> box_code(const IrType& e) {
  if (e.is(IrTypeKind::I1)) return std::pair{1, 1};
  if (is_integer_type(e)) return std::pair{3, static_cast<int64_t>(size_of(e).value_or(4))};
  if (e.is(IrTypeKind::F32)) return std::pair{4, 4};
  if (e.is(IrTypeKind::F64)) return std::pair{4, 8};
  if (e == IrType::str()) return std::pair{5, 8};
  return std::nullopt;
}

}  // namespace

bool FnLowerer::is_any_array_type(const IrType& t) {
  return t.is(IrTypeKind::Array) && !t.len.has_value() && t.elem().is(IrTypeKind::Struct) && t.elem().name == kAny;
}

IrType FnLowerer::any_array_type() { return IrType::array(IrType::struct_(std::string(kAny)), std::nullopt); }

Operand FnLowerer::any_array_from(std::vector<Operand> values) {
  auto n = static_cast<Int128>(values.size());
  LocalId raw = new_temp(IrType::str());
  push(Inst::Call{Place::of(raw), RuntimeFn::PreludeAlloc, {i64c(8 + 8 * n)}, IrType::str()});
  push(Inst::Store{Place::of(raw), i64c(n)});
  LocalId data = new_temp(any_array_type(), DropKind::ArrayFreeStructs);
  push(Inst::Gep{Place::of(data), Place::of(raw), i64c(8), IrType::i8()});
  for (size_t i = 0; i < values.size(); ++i) {
    Operand rec = heap_record(*this, std::move(values[i]));
    LocalId slot = new_temp(IrType::ptr(record_ptr()));
    push(Inst::Gep{Place::of(slot), Place::of(data), i64c(static_cast<Int128>(i)), record_ptr()});
    push(Inst::Store{Place::of(slot), std::move(rec)});
  }
  fresh_arrays_.insert(data.index);
  return Operand::use(data);
}

Operand FnLowerer::any_array_boxed(Operand array) {
  IrType s = operand_type(array);
  std::optional<std::pair<int32_t, int64_t>> code;
  if (s.is(IrTypeKind::Ptr) && s != IrType::str()) code = box_code(s.pointee());
  if (!code) return unsupported("arrays of any made from arrays of this element type");
  LocalId d = new_temp(any_array_type(), DropKind::ArrayFreeStructs);
  push(Inst::Call{Place::of(d),
                  RuntimeFn::AnyBoxArray,
                  {std::move(array), Operand::constant(Const::int_(code->first), IrType::i32()), i64c(code->second)},
                  any_array_type()});
  fresh_arrays_.insert(d.index);
  return Operand::use(d);
}

Operand FnLowerer::any_array_push(Operand array, Operand value) {
  IrType at = operand_type(array);
  Operand rec = heap_record(*this, std::move(value));
  LocalId d = new_temp(at);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayPushRaw, {std::move(array), std::move(rec)}, at});
  return Operand::use(d);
}

Operand FnLowerer::any_array_pop(Operand array) {
  LocalId d = new_temp(record_ptr());
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayPopPtr, {std::move(array)}, record_ptr()});
  // The removed record belongs to nobody once out of the array: its value
  // moves into a record of the function's own, released at the returns.
  LocalId w = new_temp(record_ptr());
  append_entry(Inst::StackAlloc{Place::of(w), IrType::struct_(std::string(kAny))});
  push(Inst::Call{std::nullopt, RuntimeFn::AnyAssign, {Operand::use(w), Operand::use(d)}, IrType::void_()});
  push(Inst::Call{std::nullopt, RuntimeFn::AnyHeapFree, {Operand::use(d)}, IrType::void_()});
  return Operand::use(w);
}

Operand FnLowerer::any_array_text(Operand array) {
  LocalId d = new_temp(IrType::str(), DropKind::Free);
  push(Inst::Call{Place::of(d), RuntimeFn::AnyArrayToS, {std::move(array)}, IrType::str()});
  return Operand::use(d);
}

Operand FnLowerer::any_array_copy(Operand array) {
  IrType at = operand_type(array);
  LocalId d = new_temp(at, DropKind::ArrayFreeStructs);
  push(Inst::Call{Place::of(d), RuntimeFn::AnyArrayDup, {std::move(array)}, at});
  fresh_arrays_.insert(d.index);
  return Operand::use(d);
}

bool FnLowerer::is_nested_any_array_type(const IrType& t) {
  return t.is(IrTypeKind::Ptr) && is_any_array_type(t.pointee());
}

Operand FnLowerer::nested_any_array_copy(Operand array) {
  IrType at = operand_type(array);
  LocalId d = new_temp(at, DropKind::ArrayFreeStructs);
  push(Inst::Call{Place::of(d), RuntimeFn::AnyArrayDupNested, {std::move(array)}, at});
  fresh_arrays_.insert(d.index);
  return Operand::use(d);
}

Operand FnLowerer::nested_any_array_pop(Operand array) {
  LocalId d = new_temp(any_array_type(), DropKind::ArrayFreeStructs);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayPopPtr, {std::move(array)}, any_array_type()});
  fresh_arrays_.insert(d.index);
  return Operand::use(d);
}

Operand FnLowerer::nested_any_array_text(Operand array) {
  LocalId d = new_temp(IrType::str(), DropKind::Free);
  push(Inst::Call{Place::of(d), RuntimeFn::AnyArrayNestedToS, {std::move(array)}, IrType::str()});
  return Operand::use(d);
}

Operand FnLowerer::assign_nested_any_element(const Place& element, Operand value) {
  LocalId old = new_temp(any_array_type());
  push(Inst::Load{Place::of(old), element, any_array_type()});
  push(Inst::Call{std::nullopt, RuntimeFn::AnyArrayFree, {Operand::use(old)}, IrType::void_()});
  push(Inst::Store{element, value});
  return value;
}

void FnLowerer::assign_any_element(const Place& element, Operand value) {
  LocalId rec = new_temp(record_ptr());
  push(Inst::Load{Place::of(rec), element, record_ptr()});
  assign_any(Place::of(rec), std::move(value));
}

}  // namespace vevez::ir
