/*
 * Classifies string-keyed map types by what they hold and translates between scalar types and the
 * value type names that boxed maps carry. The kind from map_kind picks the row of runtime
 * functions in map_fn and the value type in map_value_ir_type. One table of scalar names serves
 * both directions, so a name written by boxed_scalar_map_type is read back by boxed_map_value as
 * the same type.
 */
#include "ir/lower/map_kinds.h"

#include <array>
#include <utility>

#include "ir/types.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

constexpr std::string_view kBoxedPrefix = "VeskAny.";

const std::array<std::pair<std::string_view, IrTypeKind>, 13> kScalarNames{{
    {"i1", IrTypeKind::I1},
    {"i8", IrTypeKind::I8},
    {"i16", IrTypeKind::I16},
    {"i32", IrTypeKind::I32},
    {"i64", IrTypeKind::I64},
    {"i128", IrTypeKind::I128},
    {"u8", IrTypeKind::U8},
    {"u16", IrTypeKind::U16},
    {"u32", IrTypeKind::U32},
    {"u64", IrTypeKind::U64},
    {"u128", IrTypeKind::U128},
    {"f32", IrTypeKind::F32},
    {"f64", IrTypeKind::F64},
}};

}  // namespace

MapKind map_kind(const IrType& map_ty) {
  // The order of the tests decides the kind: si first, then sp for a map with a value type name,
  // and ss for whatever remains.
  if (is_map_si_type(map_ty)) return MapKind::SI;
  if (map_value_type_name(map_ty)) return MapKind::SP;
  return MapKind::SS;
}

std::string_view map_kind_code(MapKind kind) {
  switch (kind) {
    case MapKind::SS: return "ss";
    case MapKind::SI: return "si";
    case MapKind::SP: return "sp";
  }
  VEVEZ_UNREACHABLE("map kind");
}

RuntimeFn map_fn(MapKind kind, MapOp op) {
  // Rows follow the order of MapKind and columns that of MapOp, because the enum values index the
  // table directly. Reordering either enum without the table would select another operation: SI
  // with Get is kFns[1][2], MapSiGet.
  static constexpr RuntimeFn kFns[3][9] = {
      {RuntimeFn::MapSsNew, RuntimeFn::MapSsSet, RuntimeFn::MapSsGet, RuntimeFn::MapSsHas, RuntimeFn::MapSsLen,
       RuntimeFn::MapSsDelete, RuntimeFn::MapSsKeys, RuntimeFn::MapSsValues, RuntimeFn::MapSsFree},
      {RuntimeFn::MapSiNew, RuntimeFn::MapSiSet, RuntimeFn::MapSiGet, RuntimeFn::MapSiHas, RuntimeFn::MapSiLen,
       RuntimeFn::MapSiDelete, RuntimeFn::MapSiKeys, RuntimeFn::MapSiValues, RuntimeFn::MapSiFree},
      {RuntimeFn::MapSpNew, RuntimeFn::MapSpSet, RuntimeFn::MapSpGet, RuntimeFn::MapSpHas, RuntimeFn::MapSpLen,
       RuntimeFn::MapSpDelete, RuntimeFn::MapSpKeys, RuntimeFn::MapSpValues, RuntimeFn::MapSpFree},
  };
  return kFns[static_cast<size_t>(kind)][static_cast<size_t>(op)];
}

std::string scalar_type_name(const IrType& t) {
  for (const auto& [name, kind] : kScalarNames) {
    if (t.is(kind)) return std::string(name);
  }
  return {};
}

std::optional<IrType> boxed_map_value(const IrType& map_ty) {
  std::optional<std::string> name = map_value_type_name(map_ty);
  if (!name) return std::nullopt;
  // The bare any name has no dot, so the prefix test below would turn it away.
  if (*name == kAny) return IrType::struct_(std::string(kAny));
  if (!name->starts_with(kBoxedPrefix)) return std::nullopt;
  // "VeskAny.f64" leaves "f64", which the table maps to F64; an unknown suffix yields none. The
  // view points into name, which outlives the loop.
  std::string_view scalar = std::string_view(*name).substr(kBoxedPrefix.size());
  for (const auto& [n, kind] : kScalarNames) {
    if (n == scalar) return IrType(kind);
  }
  return std::nullopt;
}

IrType boxed_scalar_map_type(const IrType& scalar) {
  std::string name = scalar_type_name(scalar);
  // Only the kinds in kScalarNames have a name; a pointer or struct gives an empty one and stops
  // here.
  VEVEZ_CHECK(!name.empty(), "a boxed map holds scalars");
  return map_sp_type(std::string(kBoxedPrefix) + name);
}

IrType map_value_ir_type(const IrType& map_ty) {
  switch (map_kind(map_ty)) {
    case MapKind::SS: return IrType::str();
    case MapKind::SI: return IrType::i32();
    case MapKind::SP: {
      std::optional<IrType> boxed = boxed_map_value(map_ty);
      // An any map also has a boxed value type, but its values are read by address, so it falls
      // through to a pointer to its struct. "VeskAny.f64" returns F64 here, while a map named for
      // a struct returns a pointer to that struct.
      if (boxed && !is_any_type(*boxed)) return *boxed;
      return IrType::ptr(IrType::struct_(*map_value_type_name(map_ty)));
    }
  }
  VEVEZ_UNREACHABLE("map kind");
}

int32_t any_tag_code(const IrType& t) {
  switch (t.kind) {
    case IrTypeKind::I1: return 1;
    case IrTypeKind::I8:
    case IrTypeKind::I16:
    case IrTypeKind::I32:
    case IrTypeKind::U8:
    case IrTypeKind::U16:
    case IrTypeKind::U32: return 2;
    case IrTypeKind::I64:
    case IrTypeKind::I128:
    case IrTypeKind::U64:
    case IrTypeKind::U128: return 3;
    case IrTypeKind::F32:
    case IrTypeKind::F64: return 4;
    case IrTypeKind::Ptr:
      // Pointers are told apart by the pointee alone: I8 gives 5, U8 gives 6, and other pointees
      // have no tag.
      if (t.pointee().is(IrTypeKind::I8)) return 5;
      if (t.pointee().is(IrTypeKind::U8)) return 6;
      return 0;
    case IrTypeKind::Void:
    case IrTypeKind::Array:
    case IrTypeKind::Struct:
    case IrTypeKind::Fun:
    case IrTypeKind::Never: return 0;
  }
  VEVEZ_UNREACHABLE("IR type kind");
}

}  // namespace vevez::ir
