#pragma once
// Type operations shared by the lowering, the passes and the printer: sizes,
// numeric promotion, operator result types, the runtime container structs and
// the types of places and operands inside a body. All are pure.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ir/body.h"
#include "ir/inst.h"
#include "ir/ir_type.h"
#include "ir/value.h"

namespace vevez::ir {

// Runtime container structs: values of these kinds are pointers to a Struct of the name.
inline constexpr std::string_view kMapSS = "__MapSS";
inline constexpr std::string_view kMapSI = "__MapSI";
inline constexpr std::string_view kMapSPPrefix = "__MapSP__";  // followed by the value type's name
inline constexpr std::string_view kClosure = "__Closure";
inline constexpr std::string_view kResult = "__Result";
inline constexpr std::string_view kEnum = "__Enum";
inline constexpr std::string_view kTask = "__VeskTask";
inline constexpr std::string_view kChan = "__VeskChan";
inline constexpr std::string_view kJson = "__VeskJson";
inline constexpr std::string_view kProc = "__VeskProc";
inline constexpr std::string_view kAny = "VeskAny";

// Size in bytes; unknown for Struct, Fun and length-less arrays (and arrays of those).
std::optional<uint64_t> size_of(const IrType& t);

// I1 to U128.
bool is_integer_type(const IrType& t);
// F32 or F64.
bool is_float_type(const IrType& t);
// I1 to F64.
bool is_scalar_type(const IrType& t);
// Bits of I1 to U128 (1 for I1); 0 for every other type.
uint32_t int_bit_width(const IrType& t);
// I8 to I128; I1 and the U types are unsigned (as the printer and the folder
// both compute them).
bool is_signed_type(const IrType& t);

// The common type of two operands: equal scalars stay, a float wins over an
// integer (F64 over F32), the wider integer wins (ties and signedness go to a),
// an integer wins over a non-scalar, otherwise a.
IrType promote_types(const IrType& a, const IrType& b);
// I1 for Eq to Or, else promote_types of the operand types.
IrType binop_result_type(IrBinOp op, const IrType& lhs, const IrType& rhs);

// The drop kind of a collection held by a sink parameter.
DropKind collection_kind(const IrType& t);
// The release a sink parameter of this type owns: each type's own (an int[]
// is an array block, not a malloc pointer). None for a struct, which the
// caller keeps and releases with its struct drop, and for types whose
// release is not an owner's to make.
std::optional<DropKind> sink_param_kind(const IrType& t);
// "__vesk_drop_{}": the generated release function of a struct.
std::string drop_fn_name(std::string_view struct_name);

// Struct "VeskAny" or a pointer to it.
bool is_any_type(const IrType& t);
// Ptr to "__MapSS", "__MapSI" or "__MapSP__...".
bool is_map_type(const IrType& t);
bool is_map_si_type(const IrType& t);
// A Ptr whose target is neither I8 nor a runtime struct ("__Closure", "__Result",
// "__Enum", "__Map..."): array pointers and pointers to user structs.
bool is_user_pointer(const IrType& t);
// The value type name of a Ptr to "__MapSP__{}" (possibly empty); none otherwise.
std::optional<std::string> map_value_type_name(const IrType& t);

IrType result_ptr_type();                              // Ptr(Struct("__Result"))
IrType closure_ptr_type();                             // Ptr(Struct("__Closure"))
IrType map_sp_type(std::string_view value_type_name);  // Ptr(Struct("__MapSP__{}"))

// How a value of the type is held: Struct S becomes Ptr(Struct S); the rest is unchanged.
IrType value_type(const IrType& t);
// How a parameter of the type is passed: as value_type, and Fun becomes a closure pointer.
IrType param_value_type(const IrType& t);
// The element of a Ptr target or an Array elem (a Struct element held as its
// pointer); I32 for anything else.
IrType element_type_of(const IrType& t);
// Whether an index of the type must be cast before address arithmetic: all but I64 and U64.
bool needs_widen_to_i64(const IrType& t);

// Types inside a body. A Local is the local at that position (an id past the
// locals is an internal fault); Field and Index take the base's type without
// selecting; Deref removes one Ptr (a non-pointer stays as it is).
IrType place_type(const Body& body, const Place& place);
IrType operand_type(const Body& body, const Operand& operand);
// operand_type with Struct S held as Ptr(Struct S).
IrType operand_value_type(const Body& body, const Operand& operand);
std::vector<IrType> operand_types(const Body& body, std::span<const Operand> operands);
// element_type_of the operand's type.
IrType element_type(const Body& body, const Operand& operand);
// Like operand_type over a bare local list, which types only Local places: any
// other place is Ptr(I8).
IrType operand_type_in(const Operand& operand, std::span<const Local> locals);

}  // namespace vevez::ir
