#pragma once
// The pure pieces every part of the printer shares: type text, constant text,
// text-constant ids and escaping, place and operand text, coercions and the
// cast table.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ir/body.h"
#include "ir/ir_type.h"
#include "ir/llvm/names.h"
#include "ir/value.h"

#include "ir/types.h"

namespace vevez::ir::llvm {

std::string llvm_type(const IrType& ty);
// The same text appended to `out`.
void put_type(std::string& out, const IrType& ty);

// Sizes, widths, signedness and promotion are the IR's own (ir/types.h).

// SipHash-1-3 with both keys zero.
uint64_t siphash13(std::string_view bytes);
// The id of a text constant: SipHash-1-3 over the text followed by 0xFF.
uint64_t string_constant_id(std::string_view text);
// "\XX" for tab, line feed, carriage return, '"', '\\' and bytes outside
// 0x20..0x7E, then "\00".
std::string escape_string_constant(std::string_view text);

// A floating constant as LLVM reads it for `double` (f32 false) or `float`
// (f32 true, the value first rounded to float): integral finite values in
// decimal with one decimal place, everything else (fractions, NaN, the
// infinities) as the 16 hex digits of the double.
std::string float_text(double value, bool f32);
// The longest text the short writers below give.
inline constexpr size_t kShortConstMax = 48;
// `float_text` written at `at` (room for kShortConstMax) when it is short,
// which every value but integral ones past 2^63 is; returns its end, or null
// when nothing was written.
char* write_short_float(char* at, double value, bool f32);
// `const_text` written at `at` (room for kShortConstMax) for the constants
// whose text needs no table (integers of 64 bits, floats, bools, null,
// undef); returns its end, or null when nothing was written.
char* write_short_const(char* at, const Const& c, const IrType& ty);
// A constant's text; `ty` is the type it is printed at (it decides the float
// width, and whether a bool is written as i1 words or as 1/0).
std::string const_text(const Const& c, const IrType& ty, const RenameMap& renames);

std::string place_value_name(const Place& place);
// The type of the value a place holds as the printer sees it (ir/forms.h's
// held_type): unlike the lowering's place type, an Index place is its element.
IrType llvm_place_type(const Body& body, const Place& place);
IrType llvm_operand_type(const Body& body, const Operand& op);
std::string operand_text(const Operand& op, const RenameMap& renames);

// The same texts appended to an output buffer, which the printer fills with
// the whole module: a string per piece cost more than the printing itself.
void put_uint(std::string& out, uint64_t value);
void put_place(std::string& out, const Place& place);
// The longest text of a place: "%v", two 20-digit numbers and a separator.
inline constexpr size_t kPlaceTextMax = 64;
// A place's text written at `at` (room for kPlaceTextMax); returns its end.
char* write_place(char* at, const Place& place);
// The type's text when it is one fixed word; empty for fixed arrays and
// structs.
std::string_view scalar_type_word(const IrType& ty);
void put_operand(std::string& out, const Operand& op, const RenameMap& renames);
// `const_text` appended to `out`.
void put_const(std::string& out, const Const& c, const IrType& ty, const RenameMap& renames);
// The symbol of a function name, as `symbol_name` gives it.
void put_symbol(std::string& out, const RenameMap& renames, const std::string& name);
// The printer's type of a place or operand; a local's own type is returned
// as it is, any other is computed into `scratch`.
const IrType& place_type_ref(const Body& body, const Place& place, IrType& scratch);
const IrType& operand_type_ref(const Body& body, const Operand& op, IrType& scratch);
// "<type> <operand>".
void put_typed(std::string& out, const Body& body, const Operand& op, const RenameMap& renames);

// An operand brought to an expected type: lines to print first, then the value.
struct Coerced {
  std::string prelude;
  std::string value;
};
Coerced coerce_operand(const Body& body, const Operand& op, const IrType& expected, const RenameMap& renames,
                       uint32_t& counter);

// The right-hand side that converts `value` of type `from` to `to` by the
// chosen conversion: its instruction, except from a float to an integer, which
// saturates (NaN gives 0, a value beyond the type's range its nearest bound)
// where the plain instruction would leave the result undefined.
std::string conversion_text(CastOp op, const IrType& from, const IrType& to, std::string_view value);

}  // namespace vevez::ir::llvm
