#pragma once
// The names the dump text gives the enumerations of the IR, by value; the
// dump writes them and its reader looks them up.

#include <string_view>

namespace vevez::ir::dump_names {

inline constexpr std::string_view kBinOpNames[] = {
#define VEVEZ_IR_BINOP(Name) #Name,
#include "ir/binop.def"
};
inline constexpr std::string_view kUnOpNames[] = {
#define VEVEZ_IR_UNOP(Name) #Name,
#include "ir/unop.def"
};
inline constexpr std::string_view kInstKindNames[] = {
#define VEVEZ_IR_INST(Name, ...) #Name,
#include "ir/inst_kind.def"
};
inline constexpr std::string_view kTerminatorKindNames[] = {
#define VEVEZ_IR_TERMINATOR(Name) #Name,
#include "ir/terminator_kind.def"
};
inline constexpr std::string_view kConstKindNames[] = {
#define VEVEZ_IR_CONST(Name) #Name,
#include "ir/const_kind.def"
};
inline constexpr std::string_view kIrTypeKindNames[] = {
#define VEVEZ_IR_TYPE(Name, ...) #Name,
#include "ir/ir_type_kind.def"
};
inline constexpr std::string_view kCastOpNames[] = {
#define VEVEZ_IR_CAST(Name, llvm) #Name,
#include "ir/cast_op.def"
};
inline constexpr std::string_view kPlaceKindNames[] = {
#define VEVEZ_IR_PLACE(Name) #Name,
#include "ir/place_kind.def"
};
inline constexpr std::string_view kDropKindNames[] = {
#define VEVEZ_DROP_KIND(Name, release) #Name,
#include "ir/drop_kind.def"
};

}  // namespace vevez::ir::dump_names
