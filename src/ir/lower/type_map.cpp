/*
 * Translates checker types into IR types, and tells which of those the runtime can take as arrays
 * of printable elements. lower_type and map_struct_name call each other: a map lowers to a pointer
 * to the struct picked from its key and value, and picking a box name lowers the value type in
 * turn. array_print_kind and scalar_array_shape start from the lowered type and give the small
 * numbers that runtime calls are passed. No state is kept between calls, so their order does not
 * matter.
 */
#include "ir/lower/type_map.h"

#include "ir/lower/map_kinds.h"
#include "ir/types.h"
#include "ir/value_boxes.h"
#include "support/check.h"

namespace vevez::ir {

namespace {

IrType ptr_to(std::string_view struct_name) { return IrType::ptr(IrType::struct_(std::string(struct_name))); }

}  // namespace

std::string map_struct_name(const Type& key, const Type& value) {
  if (key.is(Type::String)) {
    if (value.is(Type::Any)) return std::string(kMapSPPrefix) + std::string(kAny);
    if (value.is(Type::Named)) return std::string(kMapSPPrefix) + value.name();
    // Int and Char both lower to i32 and share one struct. They must be matched before the scalar
    // test below, which is for the boxed ones.
    if (value.is(Type::Int) || value.is(Type::Char)) return std::string(kMapSI);
    // Every other scalar is stored whole, boxed, and read back with its type.
    if (value.is_value() && !value.is(Type::String) && !value.is(Type::Void) && !value.is(Type::Any)) {
      return std::string(kMapSPPrefix) + "VeskAny." + scalar_type_name(lower_type(value));
    }
    // Collections, optionals and handles are held in boxes of their own
    // (value_boxes.h); an optional string is a string.
    const bool optional_text = value.is(Type::Optional) && value.inner().is(Type::String);
    if (!value.is(Type::String) && !value.is(Type::Void) && !value.is(Type::Unknown) && !value.is(Type::Param) &&
        !optional_text) {
      return std::string(kMapSPPrefix) + box_struct_name(lower_type(value), value.is(Type::Optional));
    }
    return std::string(kMapSS);
  }
  // With an unknown key no boxed form is chosen, so the value only decides between these two
  // structs.
  if (key.is(Type::Unknown)) {
    return value.is(Type::Int) || value.is(Type::Long) ? std::string(kMapSI) : std::string(kMapSS);
  }
  return std::string(kMapSS);
}

IrType lower_type(const Type& t) {
  switch (t.kind()) {
    case Type::I8: return IrType::i8();
    case Type::I16: return IrType::i16();
    case Type::Int: return IrType::i32();
    case Type::Long: return IrType::i64();
    case Type::I128: return IrType::i128();
    case Type::Isize: return IrType::i64();
    case Type::Byte: return IrType::u8();
    case Type::Short: return IrType::u16();
    case Type::Uint: return IrType::u32();
    case Type::Ulong: return IrType::u64();
    case Type::U128: return IrType::u128();
    case Type::Usize: return IrType::u64();
    case Type::Float: return IrType::f32();
    case Type::Double: return IrType::f64();
    case Type::Bool: return IrType::i1();
    case Type::Char: return IrType::i32();
    case Type::String: return IrType::str();
    case Type::Void: return IrType::void_();
    case Type::Any: return IrType::struct_(std::string(kAny));
    case Type::Optional:
      if (t.inner().is(Type::String)) return IrType::str();
      // A Json handle may be null already: an optional one is the same handle.
      if (t.inner().is(Type::Json)) return ptr_to(kJson);
      // An optional int becomes Ptr(I32), the very type an array of int gets below. The IR type
      // alone cannot tell them apart, which is why later steps carry a separate `optional` flag.
      return IrType::ptr(lower_type(t.inner()));
    case Type::Array: {
      IrType elem = lower_type(t.inner());
      // Arrays of structs keep the struct element; the printer lays them out itself.
      if (elem.is(IrTypeKind::Struct)) return IrType::array(std::move(elem), std::nullopt);
      return IrType::ptr(std::move(elem));
    }
    case Type::Map: return ptr_to(map_struct_name(t.key(), t.value()));
    case Type::Ptr: return IrType::ptr(lower_type(t.inner()));
    case Type::Flux: return IrType::str();
    case Type::Fun: return closure_ptr_type();
    case Type::Result: return result_ptr_type();
    case Type::Named: return IrType::struct_(t.name());
    // A type parameter is read as the name it is bound to while an instance is lowered.
    case Type::Param: return IrType::struct_(t.name());
    case Type::Task: return ptr_to(kTask);
    case Type::Channel: return ptr_to(kChan);
    case Type::Json: return ptr_to(kJson);
    case Type::Process: return ptr_to(kProc);
    case Type::Unknown: return IrType::str();
  }
  VEVEZ_UNREACHABLE("checker type kind out of range");
}

// Strings are tested first because str() is itself a pointer, and the switch answers none for
// pointers. The numbers are shared with the runtime and must change on both sides together.
std::optional<int32_t> array_print_kind(const IrType& e) {
  if (e == IrType::str()) return 4;
  switch (e.kind) {
    case IrTypeKind::I32: return 0;
    case IrTypeKind::I64: return 1;
    case IrTypeKind::F64: return 2;
    case IrTypeKind::I1: return 3;
    case IrTypeKind::I8: return 5;
    case IrTypeKind::U8: return 6;
    case IrTypeKind::I16: return 7;
    case IrTypeKind::U16: return 8;
    case IrTypeKind::U32: return 9;
    case IrTypeKind::U64: return 10;
    case IrTypeKind::F32: return 11;
    case IrTypeKind::I128: return 12;
    case IrTypeKind::U128: return 13;
    case IrTypeKind::Void:
    case IrTypeKind::Ptr:
    case IrTypeKind::Array:
    case IrTypeKind::Struct:
    case IrTypeKind::Fun:
    case IrTypeKind::Never: return std::nullopt;
  }
  VEVEZ_UNREACHABLE("IR type kind");
}

// Ptr(I32) gives (0, 0), and Ptr(Ptr(F64)) gives (2, 1): the outer pointer is not counted. An
// optional int has the shape of an int array too, so a caller that knows of optionals must test
// for them first.
std::optional<std::pair<int32_t, int32_t>> scalar_array_shape(const IrType& f) {
  if (!f.is(IrTypeKind::Ptr) || f == IrType::str()) return std::nullopt;
  IrType e = f.pointee();
  int32_t depth = 0;
  // Stopping at a string keeps an array of strings at kind 4, depth 0. Going on would strip the
  // string's own pointer and count it as one more array level.
  while (e.is(IrTypeKind::Ptr) && e != IrType::str()) {
    ++depth;
    e = e.pointee();
  }
  std::optional<int32_t> kind = array_print_kind(e);
  if (!kind) return std::nullopt;
  return std::make_pair(*kind, depth);
}

}  // namespace vevez::ir
