// Printing structs and struct arrays, sorting struct arrays and comparing
// structs, through the struct's generated text and order functions.

#include <string>
#include <utility>

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

namespace {

Operand fun_ptr(const std::string& name) {
  return Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()));
}

}  // namespace

std::optional<Operand> FnLowerer::struct_text_value(Operand v, Span span) {
  IrType t = operand_type(v);
  std::optional<std::string> array_of = struct_element_of(t);
  std::optional<std::string> one;
  if (!array_of && (t.is(IrTypeKind::Struct) || (t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::Struct))) &&
      !is_any_type(t)) {
    one = user_struct_of(t);
  }
  if (!array_of && !one) return std::nullopt;
  (void)span;
  module_.want_struct_text(array_of ? *array_of : *one);
  LocalId d = new_temp(IrType::str(), DropKind::Free);
  if (array_of) {
    push(Inst::Call{Place::of(d),
                    RuntimeFn::StructArrayToS,
                    {std::move(v), fun_ptr(struct_text_fn_name(*array_of))},
                    IrType::str()});
  } else {
    push(Inst::Call{Place::of(d), struct_text_fn_name(*one), {std::move(v)}, IrType::str()});
  }
  return Operand::use(d);
}

Operand FnLowerer::sort_struct_array(Operand array, const std::string& s) {
  if (std::optional<std::string> refusal = module_.want_struct_order(s, "sorting arrays of structs")) {
    return unsupported(*refusal);
  }
  // In place and stable: the value is the same array, still its holder's.
  IrType at = operand_type(array);
  LocalId d = new_temp(at);
  push(Inst::Call{Place::of(d), RuntimeFn::SortStructs, {std::move(array), fun_ptr(struct_order_fn_name(s))}, at});
  return Operand::use(d);
}

}  // namespace vevez::ir
