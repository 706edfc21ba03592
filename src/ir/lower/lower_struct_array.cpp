// Arrays of struct values and maps whose values are structs.
//
// An array of structs (IR type Array of Struct(S)) is laid out like every
// array: the 64-bit count, then one pointer per element, each to a heap copy
// of the struct made by the generation allocator. The array owns these
// copies: storing a struct into it (a literal element, a push, an element
// write) copies the value with the struct's copy function, so the stored
// value never shares storage with the one written; releasing the array drops
// and frees every copy. A map of struct values owns its copies the same way,
// and the runtime releases a replaced or deleted one with the struct's drop
// function.

#include <string>
#include <utility>

#include "ir/lower/fn_lowerer.h"
#include "ir/lower/map_kinds.h"
#include "ir/runtime_fns.h"
#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

Operand fun_ptr(const std::string& name) {
  return Operand::constant(Const::fun_ptr(name), IrType::ptr(IrType::void_()));
}

Operand i64_const(Int128 v) { return Operand::constant(Const::int_(v), IrType::i64()); }

}  // namespace

// A struct whose fields, nested structs included, are all scalars: it owns
// nothing, so overwriting it needs no release and copying it is a plain
// field-by-field move, safe even when source and destination are the same.
bool is_plain_struct(const OrderedMap<StructFields>& structs, const std::string& s, int depth) {
  const StructFields* fields = structs.find(s);
  // Structs nest by value, so a chain this deep is a layout we do not know.
  if (!fields || depth > 64) return false;
  for (const auto& [name, ty] : *fields) {
    if (is_scalar_type(ty)) continue;
    if (ty.is(IrTypeKind::Struct) && !ty.name.starts_with("__") && is_plain_struct(structs, ty.name, depth + 1)) {
      continue;
    }
    return false;
  }
  return true;
}

std::optional<std::string> FnLowerer::struct_element_of(const IrType& array_ty) const {
  IrType elem;
  if (array_ty.is(IrTypeKind::Array) && !array_ty.len) {
    elem = array_ty.elem();
  } else if (array_ty.is(IrTypeKind::Ptr) && array_ty.pointee().is(IrTypeKind::Ptr) &&
             array_ty.pointee().pointee().is(IrTypeKind::Struct)) {
    elem = array_ty.pointee().pointee();
  } else {
    return std::nullopt;
  }
  // Any-values and runtime objects have lowerings of their own.
  if (!elem.is(IrTypeKind::Struct) || elem.name == kAny) return std::nullopt;
  return user_struct_of(elem);
}

std::optional<std::string> FnLowerer::struct_element_type(const IrType& elem) const {
  if (!elem.is(IrTypeKind::Ptr) || !elem.pointee().is(IrTypeKind::Struct)) return std::nullopt;
  if (elem.pointee().name == kAny) return std::nullopt;
  return user_struct_of(elem);
}

IrType FnLowerer::struct_array_type(const std::string& s) { return IrType::array(IrType::struct_(s), std::nullopt); }

Operand FnLowerer::owned_struct_copy(const Operand& value, const std::string& s) {
  // No drop kind: the array or map that receives it is the one owner.
  LocalId t = new_temp(IrType::ptr(IrType::struct_(s)));
  push(Inst::Alloc{Place::of(t), IrType::struct_(s)});
  emit_struct_copy(Place::of(t), value, s);
  return Operand::use(t);
}

Operand FnLowerer::lower_struct_array_lit(std::vector<Operand> values, const std::string& s) {
  IrType elem = IrType::ptr(IrType::struct_(s));
  std::vector<Operand> copies;
  for (const Operand& v : values) {
    if (operand_type(v) != elem && operand_type(v) != IrType::struct_(s)) {
      return unsupported("array literals of structs mixed with other values");
    }
    copies.push_back(owned_struct_copy(v, s));
  }
  auto n = static_cast<Int128>(copies.size());
  LocalId raw = new_temp(IrType::str());
  push(Inst::Call{Place::of(raw), RuntimeFn::PreludeAlloc, {i64_const(n * 8 + 8)}, IrType::str()});
  push(Inst::Store{Place::of(raw), i64_const(n)});
  IrType at = struct_array_type(s);
  LocalId data = new_temp(at, DropKind::ArrayFreeStructs);
  push(Inst::Gep{Place::of(data), Place::of(raw), i64_const(8), IrType::i8()});
  for (size_t i = 0; i < copies.size(); ++i) {
    LocalId slot = new_temp(IrType::ptr(elem));
    push(Inst::Gep{Place::of(slot), Place::of(data), i64_const(static_cast<Int128>(i)), elem});
    push(Inst::Store{Place::of(slot), std::move(copies[i])});
  }
  fresh_arrays_.insert(data.index);
  return Operand::use(data);
}

Operand FnLowerer::push_struct_element(Operand array, const Operand& value, const std::string& s) {
  IrType at = operand_type(array);
  IrType elem = IrType::ptr(IrType::struct_(s));
  if (operand_type(value) != elem && operand_type(value) != IrType::struct_(s)) {
    return unsupported("push of a value that is not the array's struct");
  }
  Operand copy = owned_struct_copy(value, s);
  LocalId d = new_temp(at);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayPushRaw, {std::move(array), std::move(copy)}, at});
  return Operand::use(d);
}

Operand FnLowerer::pop_struct_element(Operand array, const std::string& s) {
  // The removed copy now belongs to the caller.
  IrType elem = IrType::ptr(IrType::struct_(s));
  LocalId d = new_temp(elem, DropKind::GenFree);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayPopPtr, {std::move(array)}, elem});
  return Operand::use(d);
}

Operand FnLowerer::dup_struct_array(Operand array, const std::string& s) {
  IrType at = operand_type(array);
  LocalId d = new_temp(at, DropKind::ArrayFreeStructs);
  push(Inst::Call{Place::of(d), RuntimeFn::ArrayDupStructs, {std::move(array), fun_ptr("__vesk_clone_" + s)}, at});
  fresh_arrays_.insert(d.index);
  return Operand::use(d);
}

Operand FnLowerer::assign_struct_element(const Place& slot, const Operand& value, const std::string& s) {
  if (is_plain_struct(module_.module.structs, s)) return assign_plain_struct_element(slot, value, s);
  // The copy is made before the old element goes, so that `xs[i] = xs[i]`
  // never reads a released struct.
  Operand copy = owned_struct_copy(value, s);
  IrType elem = IrType::ptr(IrType::struct_(s));
  LocalId old = new_temp(elem);
  push(Inst::Load{Place::of(old), slot, elem});
  emit_drop_call(Place::of(old), s);
  push(Inst::Call{std::nullopt, RuntimeFn::GenFree, {Operand::use(old)}, IrType::void_()});
  push(Inst::Store{slot, copy});
  return copy;
}

Operand FnLowerer::assign_plain_struct_element(const Place& slot, const Operand& value, const std::string& s) {
  // The element's own block takes the new fields. Its generation moves on
  // first, exactly as releasing it would, so a reference taken to the old
  // value is still reported as stale; the block is only reused sooner.
  IrType elem = IrType::ptr(IrType::struct_(s));
  LocalId old = new_temp(elem);
  push(Inst::Load{Place::of(old), slot, elem});
  LocalId empty = new_temp(IrType::i1());
  push(Inst::BinOp{Place::of(empty), IrBinOp::Eq, Operand::use(old), Operand::constant(Const::null(), elem)});
  BlockId fresh = new_block("elem_fresh");
  BlockId reuse = new_block("elem_reuse");
  BlockId done = new_block("elem_done");
  terminate(Terminator::Branch{Operand::use(empty), fresh, reuse});

  // An empty element slot gets a block of its own, as a store always did.
  set_current(fresh);
  push(Inst::Store{slot, owned_struct_copy(value, s)});
  terminate(Terminator::Jump{done});

  set_current(reuse);
  LocalId gen_word = new_temp(IrType::ptr(IrType::i64()));
  push(Inst::Gep{Place::of(gen_word), Place::of(old), i64_const(-2), IrType::i64()});
  LocalId gen = new_temp(IrType::i64());
  push(Inst::Load{Place::of(gen), Place::of(gen_word), IrType::i64()});
  LocalId next = new_temp(IrType::i64());
  push(Inst::BinOp{Place::of(next), IrBinOp::Add, Operand::use(gen), i64_const(1)});
  push(Inst::Store{Place::of(gen_word), Operand::use(next)});
  emit_struct_copy(Place::of(old), value, s);
  terminate(Terminator::Jump{done});

  set_current(done);
  LocalId now = new_temp(elem);
  push(Inst::Load{Place::of(now), slot, elem});
  return Operand::use(now);
}

void FnLowerer::store_struct_loop_value(LocalId var, const Operand& element, const std::string& s) {
  // The loop variable is a copy: writes to it leave the array alone.
  emit_drop_call(Place::of(var), s);
  emit_struct_copy(Place::of(var), element, s);
}

void FnLowerer::free_struct_array(Operand array, const std::string& s) {
  push(Inst::Call{
      std::nullopt, RuntimeFn::ArrayFreeStructs, {std::move(array), fun_ptr(drop_fn_name(s))}, IrType::void_()});
}

// ---- maps of struct values ----

std::optional<std::string> FnLowerer::map_struct_value(const IrType& map_ty) const {
  if (map_kind(map_ty) != MapKind::SP || boxed_map_value(map_ty)) return std::nullopt;
  std::optional<std::string> name = map_value_type_name(map_ty);
  // A map of boxed values is a map of the box structs.
  if (name) module_.ensure_box(*name);
  if (!name || !module_.module.structs.contains(*name)) return std::nullopt;
  return user_struct_of(IrType::struct_(*name));
}

Operand FnLowerer::struct_map_new(const IrType& map_ty, const std::string& s) {
  LocalId t = new_temp(map_ty, DropKind::MapSpFree);
  push(Inst::Call{Place::of(t), RuntimeFn::MapSpNewStructs, {fun_ptr(drop_fn_name(s))}, map_ty});
  return Operand::use(t);
}

Operand FnLowerer::struct_map_get(Operand map, Operand key, const std::string& s) {
  // The value stays the map's; a missing key ends the program with its name.
  IrType pt = IrType::ptr(IrType::struct_(s));
  LocalId r = new_temp(pt);
  push(Inst::Call{Place::of(r), RuntimeFn::MapSpGetPresent, {std::move(map), std::move(key)}, pt});
  return Operand::use(r);
}

void FnLowerer::struct_map_set(Operand map, Operand key, const Operand& value, const std::string& s) {
  IrType pt = IrType::ptr(IrType::struct_(s));
  if (operand_type(value) != pt && operand_type(value) != IrType::struct_(s)) {
    unsupported("map writes of a value that is not the map's struct");
    return;
  }
  Operand copy = owned_struct_copy(value, s);
  push(Inst::Call{
      std::nullopt, RuntimeFn::MapSpSet, {std::move(map), std::move(key), std::move(copy)}, IrType::void_()});
}

Operand FnLowerer::struct_map_values(Operand map, const std::string& s) {
  // The elements stay the map's: releasing the array frees only its block.
  IrType at = struct_array_type(s);
  LocalId r = new_temp(at, DropKind::ArrayFreeData);
  push(Inst::Call{Place::of(r), RuntimeFn::MapSpValues, {std::move(map)}, at});
  return Operand::use(r);
}

}  // namespace vevez::ir
