// Assignment, compound assignment, and what a write to a variable triggers.

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/walk.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "ir/value_boxes.h"
#include "support/check.h"

namespace vevez::ir {

// Lowers `=` and the compound operators to instructions that write the target's address, then
// fires the watches on the target's root variable. The value is lowered before the target, and the
// target's type then picks a case. Any-values, structs and elements of special arrays return from
// cases of their own, tried in order. What is left shares the tail, which computes a compound
// result, coerces it, gives the target its own value and stores it. A case that returns early must
// fire the watches itself.
Operand FnLowerer::lower_assign(const AssignExpr& e) {
  const ExprKind vk = e.value->kind();
  // Tried before this function has emitted anything, so a map entry it handles needs no further
  // work here.
  if (std::optional<Operand> r = lower_map_entry_assign(e)) return *r;
  // The right side comes first: in `a[f()] = g()` the instructions of g() precede those of f().
  Operand v = retain_value(lower_sub(*e.value), vk);
  v = own_array(std::move(v), *e.value);
  Place p = lower_place(*e.target);
  // Stops before the check below, which holds only for a place that was really lowered.
  if (failed()) return void_value();
  IrType pt = place_type(p);
  VEVEZ_CHECK(pt.is(IrTypeKind::Ptr), "an assignment target is an address");
  // pt is the type of the address and target_ty that of what lies there; the cases below test one
  // or the other, so the two must not be swapped.
  const IrType& target_ty = pt.pointee();
  if (std::optional<std::string> s = user_struct_of(target_ty); s && target_ty.is(IrTypeKind::Ptr) &&
                                                                e.op == AssignOp::Set && e.target->is<IdentExpr>() &&
                                                                is_stack_struct_local(v)) {
    // A struct reference variable keeps its struct beyond the value's slot,
    // as its declaration does.
    v = copy_struct_to_heap(v, *s);
  }
  // A compound operator on an any-value does not enter here and goes on to the later cases.
  if (is_any_type(target_ty) && e.op == AssignOp::Set) {
    // An element of an array of any-values holds its record's address.
    if (target_ty.is(IrTypeKind::Ptr)) {
      assign_any_element(p, std::move(v));
    } else {
      assign_any(p, std::move(v));
    }
    // Fires after the write, so that what the watches run sees the new value.
    if (const std::string* root = root_var_name(*e.target)) fire_watches(*root);
    // v has been moved away by now, so the result is the target's place.
    return Operand::use(p);
  }
  // The struct lies in the target itself here, not behind a pointer, and can only be replaced as a
  // whole by `=`.
  if (target_ty.is(IrTypeKind::Struct)) {
    std::optional<std::string> s = user_struct_of(target_ty);
    if (!s || e.op != AssignOp::Set) return unsupported("assignments of this struct");
    Operand r = assign_struct(p, std::move(v), *s);
    if (const std::string* root = root_var_name(*e.target)) fire_watches(*root);
    return r;
  }

  if (std::optional<std::string> s = struct_element_type(target_ty); s && e.target->is<IndexExpr>()) {
    if (e.op != AssignOp::Set) return unsupported("compound assignments of structs");
    Operand r = assign_struct_element(p, v, *s);
    if (const std::string* root = root_var_name(*e.target)) fire_watches(*root);
    return r;
  }
  // Tests the type of the place, as the enum and struct-row cases below do.
  if (is_handle_array_type(pt) && e.target->is<IndexExpr>() && e.op == AssignOp::Set) {
    Operand r = assign_handle_element(p, std::move(v));
    if (const std::string* root = root_var_name(*e.target)) fire_watches(*root);
    return r;
  }
  if (is_enum_array_type(pt) && e.target->is<IndexExpr>() && e.op == AssignOp::Set) {
    Operand r = assign_enum_element(p, std::move(v));
    if (const std::string* root = root_var_name(*e.target)) fire_watches(*root);
    return r;
  }
  if (std::optional<std::string> s = struct_rows_of(pt); s && e.target->is<IndexExpr>() && e.op == AssignOp::Set) {
    Operand r = assign_struct_row(p, std::move(v), *s);
    if (const std::string* root = root_var_name(*e.target)) fire_watches(*root);
    return r;
  }
  if (is_struct_rows(target_ty) && e.target->is<IndexExpr>() && e.op == AssignOp::Set) {
    // A row of `Item[][][]`: the array holds its own copy, and releases the
    // rows it replaces with their structs.
    std::optional<std::string> s = user_struct_of(target_ty.pointee().elem());
    if (!s) return unsupported("assignments of this struct");
    Operand owned = value_for_holder(coerce_to(std::move(v), target_ty), false);
    // The old rows are read and released only once `owned` is made. In `a[0] = a[0]` both sides
    // are the same rows, and releasing them first would leave nothing to copy from.
    LocalId old = new_temp(target_ty);
    push(Inst::Load{Place::of(old), p, target_ty});
    push(Inst::Call{
        std::nullopt,
        RuntimeFn::ArrayFreeRows,
        {Operand::use(old), Operand::constant(Const::fun_ptr(drop_fn_name(*s)), IrType::ptr(IrType::void_()))},
        IrType::void_()});
    // Until this store the element still holds the address just released, so nothing that reads it
    // may come between.
    push(Inst::Store{p, owned});
    if (const std::string* root = root_var_name(*e.target)) fire_watches(*root);
    return owned;
  }
  if (is_nested_any_array_type(pt) && e.target->is<IndexExpr>() && e.op == AssignOp::Set) {
    Operand r = assign_nested_any_element(p, std::move(v));
    if (const std::string* root = root_var_name(*e.target)) fire_watches(*root);
    return r;
  }
  Operand n = std::move(v);
  if (e.op != AssignOp::Set) {
    if (target_ty == IrType::str()) {
      if (e.op != AssignOp::AddSet) return unsupported("compound assignments on strings other than +=");
      // s += t builds the concatenation and stores it; the old string is
      // released by the drop passes.
      Operand old = load_through_ptr(p);
      // The temporary is marked to be freed, so the concatenation is not stored straight from it
      // but passes through the ownership steps below.
      LocalId d = new_temp(IrType::str(), DropKind::Free);
      push(Inst::Call{Place::of(d), RuntimeFn::StrConcat, {old, n}, IrType::str()});
      n = Operand::use(d);
    } else {
      // Read after the right side has run: in `x += f()` a change f() makes to x counts.
      Operand old = load_through_ptr(p);
      IrBinOp o = IrBinOp::Add;
      switch (e.op) {
        case AssignOp::Set: VEVEZ_UNREACHABLE("plain assignment");
        case AssignOp::AddSet: o = IrBinOp::Add; break;
        case AssignOp::SubSet: o = IrBinOp::Sub; break;
        case AssignOp::MulSet: o = IrBinOp::Mul; break;
        case AssignOp::DivSet: o = IrBinOp::Div; break;
        case AssignOp::PowSet: o = IrBinOp::Pow; break;
      }
      // The old value is the left operand, which matters for Sub, Div and Pow. With x at 10, `x -=
      // 3` computes 10 - 3 = 7. The result has the type of the operation, and the coercion below
      // fits it to the target.
      LocalId d = new_temp(binop_result_type(o, operand_type(old), operand_type(n)));
      push_arith(Place::of(d), o, old, n);
      n = Operand::use(d);
    }
  }
  // A void target gives no type to coerce to, so the value keeps its own.
  if (!target_ty.is(IrTypeKind::Void)) n = coerce_to(std::move(n), target_ty);
  if (e.op == AssignOp::Set && e.target->is<IdentExpr>() && p.is_local() && optional_locals_.contains(p.local.index) &&
      target_ty.is(IrTypeKind::Ptr) && user_struct_of(target_ty)) {
    // As at its declaration, an optional struct variable never shares the
    // struct of the variable it is given.
    n = share_optional_cell(std::move(n));
  }
  if (e.target->is<FieldExpr>() && is_map_type(target_ty) && e.op == AssignOp::Set) {
    n = replace_map_field(p, *e.value, std::move(n));
  } else if (e.target->is<FieldExpr>()) {
    // Stands before the string case, so a string field is replaced here and does not reach
    // dup_string.
    n = replace_field_value(p, std::move(n));
  } else if (target_ty == IrType::str()) {
    // After `s = t` each variable has its own text, so releasing one leaves the other intact.
    n = dup_string(std::move(n));
  } else {
    n = own_json(std::move(n));
  }
  // Must follow the building of n: `s += t` and `s = s` still read the old text while the new one
  // is made.
  if (target_ty == IrType::str() && p.is_local() && inout_params_.contains(p.local.index)) {
    // The caller's place owns the text an inout string replaces.
    Operand old = load_through_ptr(p);
    push(Inst::Call{std::nullopt, RuntimeFn::CFree, {std::move(old)}, IrType::void_()});
  }
  if (is_json_type(target_ty) && p.is_local() && inout_params_.contains(p.local.index)) {
    // So does the Json value it replaces.
    Operand old = load_through_ptr(p);
    push(Inst::Call{std::nullopt, RuntimeFn::JsonFree, {std::move(old)}, IrType::void_()});
  }
  // n is copied, not moved, because it is also the value of the whole expression.
  push(Inst::Store{p, n});
  if (const std::string* root = root_var_name(*e.target)) fire_watches(*root);
  return n;
}

}  // namespace vevez::ir
