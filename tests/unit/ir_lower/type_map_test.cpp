/*
 * Checks how checker types become IR types, with tables that pair each input with its expected
 * result. The first test runs lower_type over scalars, optionals, arrays, runtime handles and
 * named structs, and then derives a drop kind from a lowered array. The second covers maps, whose
 * struct name depends on key and value, and checks that lower_type wraps that same name in a
 * pointer.
 */
#include "ir/lower/type_map.h"

#include <gtest/gtest.h>

#include "ir/dump.h"
#include "ir/types.h"

namespace vevez::ir {
namespace {

// Expected form for values held through a pointer to a named struct, such as closures, results and
// maps.
IrType ptr_struct(std::string name) { return IrType::ptr(IrType::struct_(std::move(name))); }

// Some rows differ where one might expect a pattern. An optional int becomes a pointer, while an
// optional string stays a plain string. An array of structs keeps an array type without a length,
// while arrays of ints or strings become element pointers. An unknown type falls back to a string.
TEST(TypeMap, EveryCheckerType) {
  struct Case {
    Type type;
    IrType ir;
  } cases[] = {
      {Type::I8, IrType::i8()},
      {Type::I16, IrType::i16()},
      {Type::Int, IrType::i32()},
      {Type::Long, IrType::i64()},
      {Type::I128, IrType::i128()},
      {Type::Isize, IrType::i64()},
      {Type::Byte, IrType::u8()},
      {Type::Short, IrType::u16()},
      {Type::Uint, IrType::u32()},
      {Type::Ulong, IrType::u64()},
      {Type::U128, IrType::u128()},
      {Type::Usize, IrType::u64()},
      {Type::Float, IrType::f32()},
      {Type::Double, IrType::f64()},
      {Type::Bool, IrType::i1()},
      {Type::Char, IrType::i32()},
      {Type::String, IrType::str()},
      {Type::Void, IrType::void_()},
      {Type::Any, IrType::struct_("VeskAny")},
      {Type::optional(Type::String), IrType::str()},
      {Type::optional(Type::Int), IrType::ptr(IrType::i32())},
      {Type::array(Type::named("User")), IrType::array(IrType::struct_("User"), std::nullopt)},
      {Type::array(Type::Int), IrType::ptr(IrType::i32())},
      {Type::array(Type::String), IrType::ptr(IrType::str())},
      {Type::ptr(Type::Double), IrType::ptr(IrType::f64())},
      {Type::flux(Type::Int), IrType::str()},
      {Type::fun({Type::Int}, Type::Void), ptr_struct("__Closure")},
      {Type::result(Type::Int, Type::String), ptr_struct("__Result")},
      {Type::named("Point"), IrType::struct_("Point")},
      // A type parameter stands for the type it is bound to while an instance is lowered.
      {Type::param("T"), IrType::struct_("T")},
      {Type::task(Type::Int), ptr_struct("__VeskTask")},
      {Type::channel(Type::Int), ptr_struct("__VeskChan")},
      {Type::Json, ptr_struct("__VeskJson")},
      {Type::Process, ptr_struct("__VeskProc")},
      {Type::Unknown, IrType::str()},
  };
  // The displayed type names the failing row, since all rows share this line.
  for (const auto& c : cases) EXPECT_EQ(lower_type(c.type), c.ir) << c.type.display();
  // The drop kind is worked out from the lowered type alone, here a pointer to strings.
  EXPECT_EQ(collection_kind(lower_type(Type::array(Type::String))), DropKind::ArrayFreePtr);
}

// Equal value types can give different names: long is boxed under a string key but yields __MapSI
// under an unknown one, and an int key with string values shares __MapSS with string keys.
TEST(TypeMap, MapKinds) {
  struct Case {
    Type key, value;
    const char* name;
  } cases[] = {
      // Scalars other than int are stored whole, boxed.
      {Type::String, Type::I128, "__MapSP__VeskAny.i128"},
      {Type::String, Type::Long, "__MapSP__VeskAny.i64"},
      {Type::String, Type::Double, "__MapSP__VeskAny.f64"},
      {Type::String, Type::Bool, "__MapSP__VeskAny.i1"},
      {Type::String, Type::Int, "__MapSI"},
      {Type::String, Type::Isize, "__MapSP__VeskAny.i64"},
      {Type::String, Type::String, "__MapSS"},
      {Type::String, Type::Any, "__MapSP__VeskAny"},
      {Type::String, Type::named("User"), "__MapSP__User"},
      {Type::Int, Type::String, "__MapSS"},
      {Type::Unknown, Type::Long, "__MapSI"},
      {Type::Unknown, Type::Isize, "__MapSS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map_struct_name(c.key, c.value), c.name);
    EXPECT_EQ(lower_type(Type::map(c.key, c.value)), ptr_struct(c.name));
  }
}

}  // namespace
}  // namespace vevez::ir
