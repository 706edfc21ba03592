// Arrays of arrays of structs (`Item[][]`): the outer array holds one struct
// array per element (a pointer to its element 0), and owns each row with its
// structs. A copy duplicates every row and every struct in it, a release
// frees them all (__vesk_array_dup_rows, __vesk_array_free_rows,
// which take the struct's clone or drop function), an element write releases
// the row it replaces and a pop hands the removed row to the caller. A loop
// over any array of arrays gives its variable a row of its own where the
// body could move the row the outer array holds.

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/walk.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"

namespace vevez::ir {

namespace {

Operand fun_ptr(const std::string& name) {
  return Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()));
}

}  // namespace

std::optional<std::string> FnLowerer::struct_rows_of(const IrType& t) const {
  if (!t.is(IrTypeKind::Ptr) || !t.pointee().is(IrTypeKind::Array) || t.pointee().len) return std::nullopt;
  const IrType& e = t.pointee().elem();
  // Rows of any-values have a lowering of their own.
  if (!e.is(IrTypeKind::Struct) || e.name == kAny) return std::nullopt;
  return user_struct_of(e);
}

Operand FnLowerer::struct_rows_copy(Operand array, const std::string& s) {
  IrType at = operand_type(array);
  LocalId d = new_temp(at, DropKind::ArrayFreeStructs);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayDupRows, {std::move(array), fun_ptr("__vesk_clone_" + s)}, at});
  fresh_arrays_.insert(d.index);
  return Operand::use(d);
}

Operand FnLowerer::struct_rows_pop(Operand array, const std::string& s) {
  // The removed row and its structs now belong to the caller.
  IrType row = struct_array_type(s);
  LocalId d = new_temp(row, DropKind::ArrayFreeStructs);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayPopPtr, {std::move(array)}, row});
  fresh_arrays_.insert(d.index);
  return Operand::use(d);
}

Operand FnLowerer::assign_struct_row(const Place& element, Operand value, const std::string& s) {
  // The value is the row's own already (a fresh array or a copy): the outer
  // array takes it over, so its temporary no longer releases it.
  if (value.is_use() && value.place().is_local()) {
    Local& l = body_.local(value.place().local);
    if (!l.name && l.is_var == 0) l.drop_kind.reset();
  }
  IrType row = struct_array_type(s);
  LocalId old = new_temp(row);
  push(Inst::Load{Place::of(old), element, row});
  free_struct_array(Operand::use(old), s);
  push(Inst::Store{element, value});
  return value;
}

Operand FnLowerer::loop_row_value(const ForInStmt& f, const IrType& array_ty, Operand row) {
  if (std::optional<std::string> s = struct_rows_of(array_ty)) return dup_struct_array(std::move(row), *s);
  // A row the loop's body grows or writes is a copy of its own: a push could
  // move the block the outer array still holds. (Only for a declared array
  // type: an optional scalar's cell shares the IR type of an array.)
  const IrType row_ty = element_type_of(array_ty);
  if (f.ty.kind != TypeExprKind::Array || !is_array_type(row_ty)) return row;
  std::unordered_set<std::string> written;
  collect_written_names(f.body.stmts, module_.params_of_callee(), written);
  if (!written.contains(f.name)) return row;
  if (is_any_array_type(row_ty)) return any_array_copy(std::move(row));
  if (std::optional<std::string> s = struct_rows_of(row_ty)) return struct_rows_copy(std::move(row), *s);
  if (!row_ty.is(IrTypeKind::Ptr)) return row;
  const IrType elem = element_type_of(row_ty);
  RuntimeFn dup;
  std::vector<Operand> args{std::move(row)};
  DropKind kind = DropKind::ArrayFreeData;
  if (elem == IrType::str()) {
    dup = RuntimeFn::ArrayDupPtr;
    kind = DropKind::ArrayFreePtr;
  } else if (is_scalar_type(elem)) {
    dup = RuntimeFn::ArrayDupData;
    args.push_back(Operand::constant(Const::int_(static_cast<Int128>(size_of(elem).value_or(8))), IrType::i64()));
  } else {
    return std::move(args[0]);
  }
  LocalId d = new_temp(row_ty, kind);
  push(Inst::Call{Place::of(d), dup, std::move(args), row_ty});
  return Operand::use(d);
}

void FnLowerer::free_struct_rows(Operand array, const std::string& s) {
  push(Inst::Call{
      std::nullopt, RuntimeFn::ArrayFreeRows, {std::move(array), fun_ptr(drop_fn_name(s))}, IrType::void_()});
}

}  // namespace vevez::ir
