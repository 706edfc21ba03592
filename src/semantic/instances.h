#pragma once
// Generic struct instances named by their instance names (mangle.h): the
// struct behind a name and the types its parameters are bound to, for the
// checker and for the lowering of generic code.

#include <optional>
#include <string_view>

#include "semantic/declarations.h"
#include "semantic/types.h"
#include "support/ordered_map.h"

namespace vevez {

// A struct behind a type name, also when the name is a generic instance name.
// `info` points into the struct table and stays valid while no struct is added.
struct StructInstance {
  const StructInfo* info = nullptr;
  Bindings bindings;  // empty for a plain struct
};
std::optional<StructInstance> lookup_struct_instance(const OrderedMap<StructInfo>& structs, std::string_view name);
// The name the table holds an instance's StructInfo under (its base name).
std::string_view struct_base_name(const OrderedMap<StructInfo>& structs, std::string_view name, const StructInfo* info);
// substitute_type, also rewriting generic instance names whose arguments are
// bound parameters: Pair__p_B__p_A under {A: string, B: int} is Pair__i32__str.
Type substitute_instance_type(const OrderedMap<StructInfo>& structs, const Type& t, const Bindings& bindings);
// Whether a generic parameter (or a struct instance that may hold one) occurs in the type.
bool mentions_param(const Type& t);

}  // namespace vevez
