// Making a value fit the type a declaration, parameter or return expects.

#include "ir/lower/fn_lowerer.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

// The tests run from specific to general, and the first match decides. Any-values and maps must be
// dealt with before the scalar rules, and a value that no rule fits comes back with its own type.
Operand FnLowerer::coerce_to(Operand value, const IrType& target) {
  IrType s = operand_type(value);
  if (s == target) return value;
  // Two types can differ and still both be any types; without this test such a value would be
  // boxed a second time.
  if (is_any_type(target) && is_any_type(s)) return value;
  if (is_any_type(target)) return box_any(std::move(value));
  if (is_any_type(s)) {
    if (target.is(IrTypeKind::Void)) return value;
    return unbox_any(std::move(value), target);
  }
  // A map whose values have no type name is converted entry-wise by the runtime into an any-valued
  // map, which the new temporary releases through MapSpFree.
  if (is_map_type(target) && map_value_type_name(target) == std::string(kAny) && is_map_type(s) &&
      !map_value_type_name(s)) {
    LocalId d = new_temp(target, DropKind::MapSpFree);
    // Tells the runtime which layout it reads: 3 for an si map, 5 for the rest.
    int32_t kind = is_map_si_type(s) ? 3 : 5;
    push(Inst::Call{Place::of(d),
                    RuntimeFn::MapBox,
                    {std::move(value), Operand::constant(Const::int_(kind), IrType::i32())},
                    target});
    return Operand::use(d);
  }
  if (target.is(IrTypeKind::Array) && target.elem().is(IrTypeKind::Struct) && target.elem().name == "VeskAny") {
    return any_array_boxed(std::move(value));
  }
  // Integer constants are retyped in place without a cast instruction: 7 wanted as F64 becomes the
  // constant 7.0.
  if (value.is_const() && value.constant().value.kind == ConstKind::Int) {
    if (is_integer_type(target)) return Operand::constant(value.constant().value, target);
    if (is_float_type(target)) {
      return Operand::constant(Const::float_(static_cast<double>(value.constant().value.int_value)), target);
    }
  }
  // The string type is a pointer too, so it is excluded here. The value is first converted to the
  // cell's type: a constant 7 for an optional F64 recurses to 7.0, which is then stored in the new
  // cell.
  if (target.is(IrTypeKind::Ptr) && target != IrType::str() && is_scalar_type(target.pointee()) && is_scalar_type(s)) {
    // An optional scalar holds its value in a cell of its own.
    Operand inner = coerce_to(std::move(value), target.pointee());
    LocalId cell = new_temp(target);
    push(Inst::Alloc{Place::of(cell), target.pointee()});
    push(Inst::Store{Place::of(cell), std::move(inner)});
    return Operand::use(cell);
  }
  // Float to float is listed only between different widths, since equal types returned at the top.
  bool numeric_cast = (is_integer_type(s) && (is_integer_type(target) || is_float_type(target))) ||
                      (s.is(IrTypeKind::F32) && (is_integer_type(target) || target.is(IrTypeKind::F64))) ||
                      (s.is(IrTypeKind::F64) && (is_integer_type(target) || target.is(IrTypeKind::F32)));
  if (numeric_cast) {
    LocalId d = new_temp(target);
    push(Inst::Cast{Place::of(d), std::move(value), target});
    return Operand::use(d);
  }
  // Callers cannot assume the result has the target type: a pointer to some other type, for
  // instance, passes through untouched.
  return value;
}

// Gives a string that a temporary of this body releases. Values of other types and the null
// constant pass through, as there is no text to copy.
Operand FnLowerer::dup_string(Operand value) {
  IrType t = operand_type(value);
  if (t != IrType::str()) return value;
  if (value.is_const() && value.constant().value.kind == ConstKind::Null) return value;
  // A whole local that is already dropped with Free owns its text, so it is returned without a
  // second copy. A field or element reached through a local does not qualify and is duplicated.
  if (value.is_use() && value.place().is_local() && body_.local(value.place().local).drop_kind == DropKind::Free) {
    return value;
  }
  LocalId d = new_temp(t, DropKind::Free);
  push(Inst::Call{Place::of(d), RuntimeFn::StrDup, {std::move(value)}, t});
  return Operand::use(d);
}

Operand FnLowerer::retain_value(Operand value, ExprKind source_kind) {
  // Copies are needed only for values read out of structs and for closures,
  // neither of which this lowering produces yet.
  (void)source_kind;
  return value;
}

Operand FnLowerer::zero_value(const IrType& ty) {
  if (is_integer_type(ty)) {
    // I1 counts as an integer type, so it is picked out first to get a boolean constant.
    if (ty.is(IrTypeKind::I1)) return Operand::constant(Const::bool_(false), ty);
    return Operand::constant(Const::int_(0), ty);
  }
  if (is_float_type(ty)) return Operand::constant(Const::float_(0), ty);
  if (ty.is(IrTypeKind::Ptr)) return Operand::constant(Const::null(), ty);
  // Whatever is left, structs included, gets undef rather than zeroed bytes, so its contents must
  // be written before they are read.
  return Operand::constant(Const::undef(), ty);
}

}  // namespace vevez::ir
