#pragma once
// The IR type of each checker type, and the runtime map struct a map type uses.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ir/ir_type.h"
#include "semantic/types.h"

namespace vevez::ir {

// Unknown and unsupported types become Ptr(I8); enums and type parameters stay
// Struct(name) until the lowering resolves named types.
IrType lower_type(const Type& t);
// "__MapSP__{value}", "__MapSI" or "__MapSS" for map<key, value>.
std::string map_struct_name(const Type& key, const Type& value);
// The element kind the runtime's array text reads (__vesk_array_to_s and the
// struct texts); none for elements it cannot print.
std::optional<int32_t> array_print_kind(const IrType& e);
// An array of such elements, or arrays of them nested: the element kind and
// the levels of arrays below the outer one (what __vesk_array_to_s and
// __vesk_array_order take); none for other types.
std::optional<std::pair<int32_t, int32_t>> scalar_array_shape(const IrType& f);

}  // namespace vevez::ir
