/*
 * Pins the rules that work on IR types: byte sizes, promotion in binary operators, the way a value
 * is released, and the predicates for maps, closures and user pointers. Most tests are tables of
 * input and expected result, with dump() naming the row that fails. One test walks the type kinds
 * and compares their columns with each other. The last one builds a small body, because the type
 * of a place or operand depends on the body's locals.
 */
#include "ir/types.h"

#include <gtest/gtest.h>

#include "body_builder.h"
#include "ir/dump.h"

namespace vevez::ir {
namespace {

using test::FnBuilder;
using test::loc;
using test::use;

// Maps, results, enums and closures take this shape in the tables below: a pointer to a struct
// whose name decides how it is treated.
IrType ptr_struct(std::string name) { return IrType::ptr(IrType::struct_(std::move(name))); }

TEST(Types, Sizes) {
  // Zero and nullopt mean different things. Void and never are known to take no bytes, while
  // nullopt says the type alone does not give a size, as for a struct or an array of open length.
  // Nested arrays multiply: 2 * 3 * 8 bytes gives 48.
  struct Case {
    IrType type;
    std::optional<uint64_t> size;
  } cases[] = {
      {IrType::i1(), 1},
      {IrType::u8(), 1},
      {IrType::u16(), 2},
      {IrType::f32(), 4},
      {IrType::u32(), 4},
      {IrType::f64(), 8},
      {IrType::str(), 8},
      {IrType::i128(), 16},
      {IrType::u128(), 16},
      {IrType::void_(), 0},
      {IrType::never(), 0},
      {IrType::array(IrType::i8(), 1024), 1024},
      {IrType::array(IrType::array(IrType::i64(), 3), 2), 48},
      {IrType::array(IrType::struct_("P"), 4), std::nullopt},
      {IrType::array(IrType::i32(), std::nullopt), std::nullopt},
      {IrType::struct_("P"), std::nullopt},
      {IrType::fun({}, IrType::void_()), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(size_of(c.type), c.size) << dump(c.type);
}

TEST(Types, Promotion) {
  // A float beats an integer of any width here, so i64 with f32 gives f32. Between integers the
  // wider one wins and brings its sign along: u8 with i16 gives i16. At equal width the left
  // operand wins, so i32 with u32 and u32 with i32 give different results. A string next to a
  // number yields the number's type.
  struct Case {
    IrType a, b, result;
  } cases[] = {
      {IrType::i64(), IrType::f32(), IrType::f32()},
      {IrType::f32(), IrType::i64(), IrType::f32()},
      {IrType::f32(), IrType::f64(), IrType::f64()},
      {IrType::f32(), IrType::f32(), IrType::f32()},
      {IrType::f64(), IrType::str(), IrType::f64()},
      {IrType::str(), IrType::i32(), IrType::i32()},
      {IrType::i32(), IrType::str(), IrType::i32()},
      {IrType::struct_("A"), IrType::struct_("B"), IrType::struct_("A")},
      {IrType::void_(), IrType::void_(), IrType::void_()},
      {IrType::i32(), IrType::u32(), IrType::i32()},
      {IrType::u32(), IrType::i32(), IrType::u32()},
      {IrType::u8(), IrType::i16(), IrType::i16()},
      {IrType::i1(), IrType::i8(), IrType::i8()},
      {IrType::i8(), IrType::i64(), IrType::i64()},
      {IrType::u128(), IrType::i64(), IrType::u128()},
  };
  for (const auto& c : cases) EXPECT_EQ(promote_types(c.a, c.b), c.result) << dump(c.a) << " " << dump(c.b);
  // Comparisons and logical operators give i1 whatever their operands are, while arithmetic and
  // bitwise operators take the promoted type.
  EXPECT_EQ(binop_result_type(IrBinOp::Lt, IrType::f64(), IrType::f64()), IrType::i1());
  EXPECT_EQ(binop_result_type(IrBinOp::Or, IrType::i32(), IrType::i32()), IrType::i1());
  EXPECT_EQ(binop_result_type(IrBinOp::Add, IrType::i8(), IrType::i64()), IrType::i64());
  EXPECT_EQ(binop_result_type(IrBinOp::BitAnd, IrType::u8(), IrType::u8()), IrType::u8());
}

TEST(Types, CollectionKinds) {
  // Free is also the answer for types without a rule of their own, even i32, so getting Free does
  // not mean that the value owns memory. An array of strings needs ArrayFreePtr, because its
  // elements are released too; a string is itself a pointer to i8, which makes a pointer to a
  // string such an array.
  struct Case {
    IrType type;
    DropKind kind;
  } cases[] = {
      {IrType::array(IrType::str(), std::nullopt), DropKind::ArrayFreePtr},
      {IrType::array(IrType::struct_("P"), std::nullopt), DropKind::ArrayFreeData},
      {IrType::ptr(IrType::str()), DropKind::ArrayFreePtr},
      {IrType::ptr(IrType::ptr(IrType::i32())), DropKind::ArrayFreeData},
      {ptr_struct("__MapSS"), DropKind::MapSsFree},
      {ptr_struct("__MapSI"), DropKind::MapSiFree},
      {ptr_struct("__MapSP__User"), DropKind::MapSpFree},
      {ptr_struct("__Result"), DropKind::ResultFree},
      {ptr_struct("__Enum"), DropKind::EnumFree},
      {IrType::ptr(IrType::i32()), DropKind::Free},
      {IrType::str(), DropKind::Free},
      {IrType::i32(), DropKind::Free},
  };
  for (const auto& c : cases) EXPECT_EQ(collection_kind(c.type), c.kind) << dump(c.type);
  EXPECT_EQ(drop_fn_name("Point"), "__vesk_drop_Point");
}

// A sink parameter owns the release of its own type; a struct stays with the
// caller, which releases it with its struct drop.
TEST(Types, SinkParameterKinds) {
  // Here nullopt means the callee releases nothing. The kinds are finer than in collection_kind: a
  // pointer to i32 counts as an array and gives ArrayFreeData instead of Free, and a second
  // pointer level selects a nested kind, which differs again when the innermost elements are
  // strings.
  struct Case {
    IrType type;
    std::optional<DropKind> kind;
  } cases[] = {
      {IrType::str(), DropKind::Free},
      {IrType::ptr(IrType::i32()), DropKind::ArrayFreeData},
      {IrType::ptr(IrType::f64()), DropKind::ArrayFreeData},
      {IrType::ptr(IrType::str()), DropKind::ArrayFreePtr},
      {IrType::ptr(IrType::ptr(IrType::i32())), DropKind::ArrayFreeNested},
      {IrType::ptr(IrType::ptr(IrType::str())), DropKind::ArrayFreeNestedPtr},
      {IrType::array(IrType::struct_("P"), std::nullopt), DropKind::ArrayFreeStructs},
      {ptr_struct("__MapSS"), DropKind::MapSsFree},
      {ptr_struct("__MapSP__P"), DropKind::MapSpFree},
      {ptr_struct("__Closure"), DropKind::ClosureRelease},
      {ptr_struct("__Result"), DropKind::ResultFree},
      {ptr_struct("P"), std::nullopt},
      {IrType::i32(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sink_param_kind(c.type), c.kind) << dump(c.type);
}

TEST(Types, Predicates) {
  EXPECT_TRUE(is_any_type(IrType::struct_("VeskAny")));
  EXPECT_TRUE(is_any_type(ptr_struct("VeskAny")));
  // At most one pointer level is looked through.
  EXPECT_FALSE(is_any_type(IrType::ptr(ptr_struct("VeskAny"))));
  EXPECT_TRUE(is_map_type(ptr_struct("__MapSS")));
  // An empty value name after the prefix still makes a map, but the map has to sit behind a
  // pointer and a made-up suffix such as `XY` is refused.
  EXPECT_TRUE(is_map_type(ptr_struct("__MapSP__")));
  EXPECT_FALSE(is_map_type(IrType::struct_("__MapSS")));
  EXPECT_FALSE(is_map_type(ptr_struct("__MapXY")));
  EXPECT_TRUE(is_map_si_type(ptr_struct("__MapSI")));
  EXPECT_FALSE(is_map_si_type(ptr_struct("__MapSS")));
  EXPECT_TRUE(is_user_pointer(ptr_struct("Point")));
  EXPECT_TRUE(is_user_pointer(IrType::ptr(IrType::i32())));
  EXPECT_TRUE(is_user_pointer(IrType::ptr(IrType::str())));
  // A string is a pointer to i8 and yet no user pointer, while a pointer to a string is one.
  EXPECT_FALSE(is_user_pointer(IrType::str()));
  EXPECT_FALSE(is_user_pointer(ptr_struct("__Closure")));
  // The whole `__Map` prefix is excluded here, even for names that is_map_type does not accept.
  EXPECT_FALSE(is_user_pointer(ptr_struct("__MapAnything")));
  EXPECT_FALSE(is_user_pointer(IrType::struct_("Point")));
  // An empty name and nullopt differ: the first is a `__MapSP__` map that names no value type, the
  // second is a map of another sort.
  EXPECT_EQ(map_value_type_name(ptr_struct("__MapSP__")), "");
  EXPECT_EQ(map_value_type_name(ptr_struct("__MapSP__User")), "User");
  EXPECT_EQ(map_value_type_name(ptr_struct("__MapSS")), std::nullopt);
  EXPECT_EQ(result_ptr_type(), ptr_struct("__Result"));
  EXPECT_EQ(map_sp_type("VeskAny"), ptr_struct("__MapSP__VeskAny"));
  // Functions and structs arrive as pointers when they are parameters, a function as a pointer to
  // its closure.
  EXPECT_EQ(param_value_type(IrType::fun({}, IrType::void_())), ptr_struct("__Closure"));
  EXPECT_EQ(param_value_type(IrType::struct_("P")), ptr_struct("P"));
  EXPECT_TRUE(needs_widen_to_i64(IrType::i1()));
  EXPECT_FALSE(needs_widen_to_i64(IrType::u64()));
}

// The kind columns agree with each other: an integer or float kind is its
// width in bytes, only integers have a sign, and every kind with a size of
// its own has an LLVM word.
TEST(Types, KindColumnsAgree) {
  for (size_t k = 0; k < kIrTypeKindCount; ++k) {
    const IrTypeKindInfo& info = kind_info(static_cast<IrTypeKind>(k));
    // Built from the kind alone, with no element or name, so the predicates called below must not
    // depend on either.
    const IrType t(static_cast<IrTypeKind>(k));
    // One-bit integers are left out because i1 fills a whole byte: 1 * 8 is not 1. For u16 the
    // check reads 2 * 8 == 16 + 0.
    if (info.int_bits > 1 || info.float_bits > 0) {
      EXPECT_EQ(info.bytes * 8, info.int_bits + info.float_bits) << k;
    }
    EXPECT_FALSE(info.int_bits != 0 && info.float_bits != 0) << k;
    if (info.is_signed) {
      EXPECT_TRUE(is_integer_type(t)) << k;
    }
    // A negative byte count marks a kind with no size of its own.
    if (info.bytes >= 0) {
      EXPECT_FALSE(info.llvm.empty()) << k;
    }
    EXPECT_EQ(is_scalar_type(t), info.int_bits + info.float_bits > 0) << k;
  }
  EXPECT_EQ(int_bit_width(IrType::u16()), 16u);
  EXPECT_FALSE(is_signed_type(IrType::i1()));
  EXPECT_TRUE(is_signed_type(IrType::i128()));
  EXPECT_FALSE(is_signed_type(IrType::u64()));
  EXPECT_EQ(size_of(IrType::array(IrType::i16(), 3)), 6u);
  EXPECT_EQ(size_of(IrType::array(IrType::struct_("P"), std::nullopt)), std::nullopt);
}

TEST(Types, PlacesAndOperandsInABody) {
  FnBuilder f("f");
  LocalId pp = f.temp(IrType::ptr(IrType::ptr(IrType::struct_("P"))));
  LocalId arr = f.temp(IrType::array(IrType::struct_("P"), std::nullopt));
  LocalId n = f.temp(IrType::i32());
  const Body& body = f.body();
  EXPECT_EQ(place_type(body, loc(pp)), IrType::ptr(ptr_struct("P")));
  // Each deref peels one pointer level. The third one below meets a plain struct and leaves the
  // type as it is.
  EXPECT_EQ(place_type(body, Place::deref(loc(pp))), ptr_struct("P"));
  EXPECT_EQ(place_type(body, Place::deref(Place::deref(loc(pp)))), IrType::struct_("P"));
  EXPECT_EQ(place_type(body, Place::deref(Place::deref(Place::deref(loc(pp))))), IrType::struct_("P"));
  // Field and index places report the type of their base, not that of the field or element.
  EXPECT_EQ(place_type(body, Place::field_of(loc(pp), 3)), IrType::ptr(ptr_struct("P")));
  EXPECT_EQ(place_type(body, Place::index_of(loc(arr), n)), IrType::array(IrType::struct_("P"), std::nullopt));
  EXPECT_EQ(operand_type(body, test::i32(1)), IrType::i32());
  // A struct read as a value is represented by a pointer to it, so this differs from place_type
  // for the same place.
  EXPECT_EQ(operand_value_type(body, Operand::use(Place::deref(Place::deref(loc(pp))))), ptr_struct("P"));
  // Elements of a struct array are also handled through pointers. A local that is no collection,
  // like n, gives its own type back.
  EXPECT_EQ(element_type(body, use(arr)), ptr_struct("P"));
  EXPECT_EQ(element_type(body, use(pp)), ptr_struct("P"));
  EXPECT_EQ(element_type(body, use(n)), IrType::i32());
  std::vector<Operand> ops{use(n), Operand::constant(Const::null(), IrType::str())};
  EXPECT_EQ(operand_types(body, ops), (std::vector<IrType>{IrType::i32(), IrType::str()}));
  EXPECT_EQ(operand_type_in(use(n), body.locals), IrType::i32());
  // With only the list of locals, a deref is not resolved and comes back as a string pointer,
  // where place_type gives a pointer to P.
  EXPECT_EQ(operand_type_in(Operand::use(Place::deref(loc(pp))), body.locals), IrType::str());
}

}  // namespace
}  // namespace vevez::ir
