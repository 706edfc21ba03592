#pragma once
// The kinds of map the lowering makes and what their values are.
//
// Maps are keyed by strings. "ss" maps hold strings, "si" maps 32-bit ints,
// "sp" maps pointers. An sp map whose value type name is "VeskAny" holds
// any-values; one whose name is "VeskAny." followed by a scalar's name
// ("VeskAny.f64") holds values of that scalar boxed as any-values, so that
// doubles, longs and bools are stored whole and read back with their type.

#include <optional>
#include <string>
#include <string_view>

#include "ir/ir_type.h"
#include "ir/runtime_fns.h"

namespace vevez::ir {

enum class MapKind : uint8_t { SS, SI, SP };

MapKind map_kind(const IrType& map_ty);
std::string_view map_kind_code(MapKind kind);

// The runtime's operations on a map of each kind.
enum class MapOp : uint8_t { New, Set, Get, Has, Len, Delete, Keys, Values, Free };
RuntimeFn map_fn(MapKind kind, MapOp op);

// The any-valued or boxed-scalar map's value type: Struct(VeskAny) for an any
// map, the scalar for a boxed-scalar map; none for every other map.
std::optional<IrType> boxed_map_value(const IrType& map_ty);

// The map type whose values are the scalar, boxed.
IrType boxed_scalar_map_type(const IrType& scalar);

// The type a read of the map yields (before unboxing for boxed scalars: the
// scalar itself).
IrType map_value_ir_type(const IrType& map_ty);

// The any-value tag of a value of the type (0 when no tag holds it).
int32_t any_tag_code(const IrType& t);

// A short name of a scalar IR type ("i32", "f64", "i1"); empty for others.
std::string scalar_type_name(const IrType& t);

}  // namespace vevez::ir
