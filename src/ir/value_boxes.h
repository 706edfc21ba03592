#pragma once
// Boxes: one-field structs named "box.<key>" that hold one value of any type
// on the heap. A container that owns pointers (an enum record, a map of
// pointer values) owns a value of any type through its box, with the box's
// generated drop, copy and clone functions doing what the value needs. The key
// spells the value's IR type, and whether it is an optional scalar's cell or an
// optional struct, so that the box's name alone gives its layout back.

#include <optional>
#include <string>
#include <string_view>

#include "ir/ir_type.h"

namespace vevez::ir {

// What a box holds.
struct BoxedValue {
  IrType ty;
  // An optional scalar (a cell) or an optional struct (a heap copy of its own).
  bool optional = false;
};

inline constexpr std::string_view kBoxPrefix = "box.";

std::string box_key(const IrType& t, bool optional);
std::optional<BoxedValue> parse_box_key(std::string_view key);
// "box." followed by the key.
std::string box_struct_name(const IrType& t, bool optional);
// The value of the box the struct name denotes; none for other names.
std::optional<BoxedValue> boxed_value_of(std::string_view struct_name);
// The field of every box.
inline constexpr std::string_view kBoxField = "value";

// An array element that the array owns through its box's functions: a
// handle of the runtime (a task, channel, process, Json value, Result or
// map), or an array of arrays of structs (a row of `Item[][][]`) or of
// scalars or strings (a row of `int[][][]`), released and copied in place,
// each element slot being laid out as its box.
bool is_boxed_element(const IrType& elem);
// The IR type of an array of arrays of scalars or strings, or deeper
// (`int[][]`, `string[][][]`).
bool is_nested_rows(const IrType& t);
// The IR type of an array of arrays of a program's structs (`Item[][]`).
bool is_struct_rows(const IrType& t);

}  // namespace vevez::ir
