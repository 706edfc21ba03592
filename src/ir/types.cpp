/*
 * Derives facts about IR types purely from their structure and from the per-kind table behind
 * kind_info: sizes, promotion, ownership on release, and the types of places and operands. Runtime
 * containers have no kind of their own and are recognised by struct name behind a pointer, so the
 * name tests near the top carry most of the classification. sink_param_kind settles the pointer
 * shapes itself and hands maps, results, enums and most arrays to collection_kind. The body
 * queries reduce an operand to its root local or constant, then apply value_type or
 * element_type_of to the result.
 */
#include "ir/types.h"

#include "ir/value_boxes.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

bool is_ptr_to_struct(const IrType& t) { return t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::Struct); }
bool is_ptr_to_struct_named(const IrType& t, std::string_view name) {
  return is_ptr_to_struct(t) && t.pointee().name == name;
}
bool is_ptr_to_struct_prefixed(const IrType& t, std::string_view prefix) {
  return is_ptr_to_struct(t) && std::string_view(t.pointee().name).starts_with(prefix);
}
// The same shape as a pointer to I8 elements, and I8 is also a scalar, so callers must test for a
// string before their general pointer or scalar cases.
bool is_str(const IrType& t) { return t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::I8); }

}  // namespace

std::optional<uint64_t> size_of(const IrType& t) {
  // A negative byte count in the kind table means the kind alone does not fix the size.
  if (int8_t bytes = kind_info(t.kind).bytes; bytes >= 0) return static_cast<uint64_t>(bytes);
  // A fixed array is its elements; the other kinds of unknown size are a
  // struct (its layout lives in the module) and a function.
  if (!t.is(IrTypeKind::Array) || !t.len) return std::nullopt;
  std::optional<uint64_t> elem = size_of(t.elem());
  if (!elem) return std::nullopt;
  // Nested arrays multiply out through the recursion: 3 rows of 4 elements of 4 bytes give 3 * 16
  // = 48. A length of zero gives a known size of 0, not an unknown one.
  return *elem * *t.len;
}

bool is_integer_type(const IrType& t) { return kind_info(t.kind).int_bits != 0; }
bool is_float_type(const IrType& t) { return kind_info(t.kind).float_bits != 0; }
bool is_scalar_type(const IrType& t) { return is_integer_type(t) || is_float_type(t); }

bool is_signed_type(const IrType& t) { return kind_info(t.kind).is_signed; }

uint32_t int_bit_width(const IrType& t) { return kind_info(t.kind).int_bits; }

// Not symmetric: I32 with U32 gives I32, while U32 with I32 gives U32. Callers must keep the
// operands in source order.
IrType promote_types(const IrType& a, const IrType& b) {
  if (a == b && is_scalar_type(a)) return a;
  if (is_float_type(a)) {
    if (is_float_type(b)) return a.is(IrTypeKind::F64) || b.is(IrTypeKind::F64) ? IrType::f64() : IrType::f32();
    return a;
  }
  if (is_float_type(b)) return b;
  // Both floats are ruled out from here on, so a type that is not an integer is not a scalar at
  // all.
  if (!is_integer_type(a)) return is_integer_type(b) ? b : a;
  if (!is_integer_type(b)) return a;
  return int_bit_width(b) > int_bit_width(a) ? b : a;
}

IrType binop_result_type(IrBinOp op, const IrType& lhs, const IrType& rhs) {
  // Tested before promotion, because the operands' common type says nothing about the type of a
  // comparison.
  if (is_comparison(op)) return IrType::i1();
  return promote_types(lhs, rhs);
}

// Ends in plain Free for whatever it does not recognise, including a pointer to scalars such as
// Ptr(I32). sink_param_kind therefore decides that shape itself and calls here only for arrays and
// named containers.
DropKind collection_kind(const IrType& t) {
  if (t.is(IrTypeKind::Array)) return is_str(t.elem()) ? DropKind::ArrayFreePtr : DropKind::ArrayFreeData;
  if (t.is(IrTypeKind::Ptr) && t.pointee().is(IrTypeKind::Ptr))
    return is_str(t.pointee()) ? DropKind::ArrayFreePtr : DropKind::ArrayFreeData;
  if (is_ptr_to_struct_named(t, kMapSS)) return DropKind::MapSsFree;
  if (is_ptr_to_struct_named(t, kMapSI)) return DropKind::MapSiFree;
  // The value type is part of the struct name, so the prefix test gives maps of every pointer
  // value type the same kind.
  if (is_ptr_to_struct_prefixed(t, kMapSPPrefix)) return DropKind::MapSpFree;
  if (is_ptr_to_struct_named(t, kResult)) return DropKind::ResultFree;
  if (is_ptr_to_struct_named(t, kEnum)) return DropKind::EnumFree;
  return DropKind::Free;
}

// The order of the tests matters: each shape is taken by the first one that fits, and later ones
// rely on the earlier being ruled out.
std::optional<DropKind> sink_param_kind(const IrType& t) {
  // Must come before the scalar pointee test, which would otherwise release a string as an array
  // block.
  if (is_str(t)) return DropKind::Free;
  if (t.is(IrTypeKind::Array)) {
    const IrType& e = t.elem();
    if (e.is(IrTypeKind::Struct))
      return e.name.starts_with("__") ? std::nullopt : std::optional{DropKind::ArrayFreeStructs};
    return collection_kind(t);
  }
  if (!t.is(IrTypeKind::Ptr)) return std::nullopt;
  const IrType& u = t.pointee();
  // Pointers to 128-bit integers are left out here, match nothing below and end with no release.
  if (is_scalar_type(u) && !u.is(IrTypeKind::I128) && !u.is(IrTypeKind::U128)) return DropKind::ArrayFreeData;
  if (is_str(u)) return DropKind::ArrayFreePtr;
  // Two or more pointer levels. Ptr(Ptr(I32)) is ArrayFreeNested and Ptr(Ptr(Ptr(I8))) is
  // ArrayFreeNestedPtr; Ptr(Ptr(I8)), an array of strings, was already taken above.
  if (u.is(IrTypeKind::Ptr)) {
    if (is_str(u.pointee())) return DropKind::ArrayFreeNestedPtr;
    if (is_scalar_type(u.pointee())) return DropKind::ArrayFreeNested;
    // Rows of rows (`int[][][]`), each released through its box.
    if (is_nested_rows(u)) return DropKind::ArrayFreeStructs;
    // An array of enum records, released with each record.
    if (u.pointee().is(IrTypeKind::Struct) && u.pointee().name == kEnum) return DropKind::ArrayFreeStructs;
    return std::nullopt;
  }
  // Rows of a program's structs, released row by row with the struct's drop.
  if (u.is(IrTypeKind::Array) && !u.len && u.elem().is(IrTypeKind::Struct) && u.elem().name != kAny &&
      !u.elem().name.starts_with("__")) {
    return DropKind::ArrayFreeStructs;
  }
  if (!u.is(IrTypeKind::Struct)) return std::nullopt;
  if (u.name == kClosure) return DropKind::ClosureRelease;
  if (u.name == kJson) return DropKind::JsonFree;
  // Passes t rather than u, since collection_kind matches the pointer and not the struct behind
  // it.
  if (is_map_type(t) || u.name == kResult || u.name == kEnum) return collection_kind(t);
  return std::nullopt;
}

std::string drop_fn_name(std::string_view struct_name) {
  std::string out = "__vesk_drop_";
  out += struct_name;
  return out;
}

bool is_any_type(const IrType& t) {
  return (t.is(IrTypeKind::Struct) && t.name == kAny) || is_ptr_to_struct_named(t, kAny);
}

bool is_map_type(const IrType& t) {
  return is_ptr_to_struct_named(t, kMapSS) || is_ptr_to_struct_named(t, kMapSI) ||
         is_ptr_to_struct_prefixed(t, kMapSPPrefix);
}

bool is_map_si_type(const IrType& t) { return is_ptr_to_struct_named(t, kMapSI); }

bool is_user_pointer(const IrType& t) {
  if (!t.is(IrTypeKind::Ptr)) return false;
  const IrType& target = t.pointee();
  if (target.is(IrTypeKind::I8)) return false;
  if (!target.is(IrTypeKind::Struct)) return true;
  std::string_view name = target.name;
  return !(name == kClosure || name == kResult || name == kEnum || name.starts_with("__Map"));
}

std::optional<std::string> map_value_type_name(const IrType& t) {
  if (!is_ptr_to_struct_prefixed(t, kMapSPPrefix)) return std::nullopt;
  // The inverse of map_sp_type: "__MapSP__Item" gives "Item".
  return t.pointee().name.substr(kMapSPPrefix.size());
}

// Built once each: a copy shares the pointer's target instead of allocating
// one per call. The constants are never written (SharedBox copies on write).
IrType result_ptr_type() {
  static const IrType kType = IrType::ptr(IrType::struct_(std::string(kResult)));
  return kType;
}
IrType closure_ptr_type() {
  static const IrType kType = IrType::ptr(IrType::struct_(std::string(kClosure)));
  return kType;
}
// Built on each call, unlike the two above, because the name varies with the value type.
IrType map_sp_type(std::string_view value_type_name) {
  std::string name(kMapSPPrefix);
  name += value_type_name;
  return IrType::ptr(IrType::struct_(std::move(name)));
}

// Applying it twice changes nothing more, as a pointer to a struct passes through. Callers need
// not know whether a type was already converted.
IrType value_type(const IrType& t) { return t.is(IrTypeKind::Struct) ? IrType::ptr(t) : t; }

IrType param_value_type(const IrType& t) { return t.is(IrTypeKind::Fun) ? closure_ptr_type() : value_type(t); }

IrType element_type_of(const IrType& t) {
  if (t.is(IrTypeKind::Ptr)) return value_type(t.pointee());
  if (t.is(IrTypeKind::Array)) return value_type(t.elem());
  return IrType::i32();
}

bool needs_widen_to_i64(const IrType& t) { return !(t.is(IrTypeKind::I64) || t.is(IrTypeKind::U64)); }

// Recurses through the bases to the root local, then strips one pointer for each Deref on the way
// back.
IrType place_type(const Body& body, const Place& place) {
  switch (place.kind) {
    case PlaceKind::Local: return body.local(place.local).ty;
    case PlaceKind::Field:
    // Indexing a local of type Ptr(I32) still gives Ptr(I32), not I32. A caller that wants the
    // element must go through element_type, and one that wants a field's type must look it up in
    // the struct.
    case PlaceKind::Index: return place_type(body, place.base());
    case PlaceKind::Deref: {
      IrType inner = place_type(body, place.base());
      if (inner.is(IrTypeKind::Ptr)) return inner.pointee();
      return inner;
    }
  }
  VEVEZ_UNREACHABLE("Place kind out of range");
}

IrType operand_type(const Body& body, const Operand& operand) {
  if (operand.is_const()) return operand.constant().ty;
  return place_type(body, operand.place());
}

IrType operand_value_type(const Body& body, const Operand& operand) { return value_type(operand_type(body, operand)); }

std::vector<IrType> operand_types(const Body& body, std::span<const Operand> operands) {
  std::vector<IrType> out;
  out.reserve(operands.size());
  for (const Operand& o : operands) out.push_back(operand_type(body, o));
  return out;
}

IrType element_type(const Body& body, const Operand& operand) { return element_type_of(operand_type(body, operand)); }

IrType operand_type_in(const Operand& operand, std::span<const Local> locals) {
  if (operand.is_const()) return operand.constant().ty;
  const Place& p = operand.place();
  if (!p.is_local()) return IrType::str();
  // Checked before the access below, since the span may be shorter than the id expects and its
  // indexing has no bounds check.
  VEVEZ_CHECK(p.local.index < locals.size(), "local id out of range");
  return locals[p.local.index].ty;
}

}  // namespace vevez::ir
