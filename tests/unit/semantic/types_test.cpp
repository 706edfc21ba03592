/*
 * Pins down the checker's type model: how types print, when two are equal, which may be assigned
 * to which, and how type parameters are replaced. Most tests are tables of small cases run through
 * one function, with the types printed on failure where the values alone would not identify the
 * row. Kinds without parts convert to Type implicitly, so Type::Int can stand wherever a Type is
 * expected, while compound types come from the factory functions.
 */
#include "semantic/types.h"

#include <gtest/gtest.h>

#include "semantic/checker.h"

namespace vevez {
namespace {

// Short forms for the two wrappers that occur most in the tables. They nest from the inside out:
// opt(arr(Type::Int)) is an optional array, arr(opt(Type::Int)) an array of optionals.
Type arr(Type t) { return Type::array(std::move(t)); }
Type opt(Type t) { return Type::optional(std::move(t)); }

// Suffixes are read from left to right as layers are added, so "int[]?" is an optional array and
// "int?[]" an array of optionals. Swapping the two would make messages name the wrong type. A
// function without parameters still prints its parentheses and its return type.
TEST(Type, DisplayForms) {
  struct Case {
    Type ty;
    const char* text;
  } cases[] = {
      {Type::I8, "i8"},
      {Type::I16, "i16"},
      {Type::Int, "int"},
      {Type::Long, "long"},
      {Type::I128, "i128"},
      {Type::Isize, "isize"},
      {Type::Byte, "byte"},
      {Type::Short, "short"},
      {Type::Uint, "uint"},
      {Type::Ulong, "ulong"},
      {Type::U128, "u128"},
      {Type::Usize, "usize"},
      {Type::Float, "float"},
      {Type::Double, "double"},
      {Type::Bool, "bool"},
      {Type::Char, "char"},
      {Type::String, "string"},
      {Type::Void, "void"},
      {Type::Any, "any"},
      {Type::Json, "Json"},
      {Type::Process, "Process"},
      {Type::Unknown, "<unknown>"},
      {opt(arr(Type::Int)), "int[]?"},
      {arr(opt(Type::Int)), "int?[]"},
      {Type::map(Type::String, arr(Type::Int)), "map<string, int[]>"},
      {Type::ptr(Type::Void), "ptr<void>"},
      {Type::flux(Type::Int), "flux int"},
      {Type::fun({}, Type::Void), "fun(): void"},
      {Type::fun({Type::Int, Type::String}, opt(Type::Bool)), "fun(int, string): bool?"},
      {Type::result(Type::Int, Type::String), "Result<int, string>"},
      {Type::named("Point"), "Point"},
      {Type::param("T"), "T"},
      {Type::task(Type::Long), "Task<long>"},
      {Type::channel(Type::Int), "Channel<int>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ty.display(), c.text);
}

// The numeric values matter here, not just the names. Usize at 11 after I8 at 0 leaves twelve
// places, as many as the integer kinds listed in IntBitWidth. Inserting a kind in the middle
// shifts all that follow and fails here; one added at the end changes kKindCount, which is the
// last value plus one: 32 + 1 = 33.
TEST(Type, KindOrderIsTheContract) {
  EXPECT_EQ(Type::I8, 0);
  EXPECT_EQ(Type::Usize, 11);
  EXPECT_EQ(Type::Double, 13);
  EXPECT_EQ(Type::String, 16);
  EXPECT_EQ(Type::Any, 18);
  EXPECT_EQ(Type::Fun, 24);
  EXPECT_EQ(Type::Named, 26);
  EXPECT_EQ(Type::Unknown, 32);
  EXPECT_EQ(Type::kKindCount, 33);
}

// Equality looks at the form as well as the parts. A named type T and a parameter T differ
// although both print as "T", so display text cannot stand in for a comparison. Maps depend on the
// order of key and value, and functions on both arity and return type.
TEST(Type, Equality) {
  EXPECT_EQ(Type::map(Type::String, Type::Int), Type::map(Type::String, Type::Int));
  EXPECT_NE(Type::map(Type::String, Type::Int), Type::map(Type::Int, Type::String));
  EXPECT_NE(Type::named("T"), Type::param("T"));
  EXPECT_NE(Type::fun({Type::Int}, Type::Void), Type::fun({Type::Int, Type::Int}, Type::Void));
  EXPECT_NE(Type::fun({Type::Int}, Type::Void), Type::fun({Type::Int}, Type::Int));
  EXPECT_NE(Type::task(Type::Int), Type::channel(Type::Int));
  EXPECT_EQ(Type::named("Point"), Type::named("Point"));
}

// The relation has a direction, so many rows make sense only as expected <- found: double takes
// int, but int does not take double. Widening is also not uniform across wrappers: long[] takes
// int[], yet long? refuses int, because an optional wants exactly its inner type.
TEST(Type, Assignability) {
  // Stands for a type the checker could not determine. Its effect depends on the side and the
  // depth: int[] takes an array of unknown, but an array of unknown refuses int[], although a bare
  // unknown accepts everything. An optional int refuses it, while an optional unknown takes it.
  const Type u = Type::Unknown;
  struct Case {
    // The receiving side, such as a declared variable. It is the first argument of
    // is_assignable(), so swapping the two fields would turn the one-way rows around.
    Type expected;
    Type found;
    bool ok;
  } cases[] = {
      // Numbers: integers accept integers of any width; floats accept every number.
      {Type::Int, Type::Double, false},
      {Type::Double, Type::Int, true},
      {Type::Byte, Type::I128, true},
      {Type::Float, Type::Double, true},
      {Type::Int, Type::Bool, false},
      {Type::Int, u, true},
      // any
      {Type::Any, Type::Void, false},
      {Type::Any, arr(Type::Byte), true},
      {Type::Any, arr(Type::Int), false},
      {Type::Any, Type::String, true},
      {Type::Any, u, true},
      {Type::Any, Type::named("P"), false},
      // Optional: only its inner type, never <unknown>.
      {opt(Type::Int), Type::Int, true},
      {opt(Type::Int), u, false},
      {opt(u), u, true},
      {opt(Type::Long), Type::Int, false},
      // Arrays
      {arr(Type::Any), arr(Type::String), true},
      {arr(Type::Long), arr(Type::Int), true},
      {arr(u), arr(Type::Int), false},
      {arr(Type::Int), arr(u), true},
      {arr(Type::Int), u, true},
      {arr(Type::String), arr(Type::Int), false},
      {arr(Type::Any), arr(Type::named("P")), false},
      // Pointers
      {Type::ptr(Type::Int), arr(Type::Int), true},
      {Type::ptr(Type::Void), Type::task(Type::Int), true},
      {Type::ptr(Type::Int), Type::ptr(Type::Long), false},
      {Type::ptr(Type::Int), Type::ptr(Type::Void), true},
      {Type::ptr(Type::Void), arr(Type::String), true},
      {Type::ptr(Type::Int), Type::task(Type::Int), false},
      {Type::ptr(Type::Int), u, true},
      // Maps
      {Type::map(Type::String, Type::Any), Type::map(Type::String, Type::Int), true},
      {Type::map(Type::String, Type::Int), Type::map(Type::String, Type::Any), false},
      {Type::map(Type::String, Type::Any), Type::map(u, Type::Int), true},
      {Type::map(Type::String, Type::Int), Type::map(u, u), true},
      {Type::map(Type::String, Type::Int), Type::map(Type::Int, Type::Int), false},
      // Tasks and channels compare their inner types by assignability.
      {Type::task(Type::Long), Type::task(Type::Int), true},
      {Type::channel(Type::Int), Type::task(Type::Int), false},
      {Type::channel(Type::Int), Type::channel(Type::String), false},
      // Functions: same arity, parts equal or <unknown>.
      {Type::fun({u, u}, u), Type::fun({u, u, u}, u), false},
      {Type::fun({Type::Int}, Type::Void), Type::fun({u}, Type::Void), true},
      {Type::fun({Type::Int}, Type::Void), Type::fun({Type::Long}, Type::Void), false},
      {Type::fun({Type::Int}, Type::Void), Type::fun({Type::Int}, u), true},
      // Result: the pair rule.
      {Type::result(Type::Int, Type::String), Type::result(u, Type::String), true},
      {Type::result(Type::Int, Type::String), Type::result(Type::Long, Type::String), false},
      // Names, parameters and the rest accept only themselves and <unknown>.
      {Type::named("P"), Type::named("Q"), false},
      {Type::named("P"), u, true},
      {Type::param("T"), Type::param("T"), true},
      {Type::param("T"), Type::param("U"), false},
      {Type::param("T"), Type::named("T"), false},
      {Type::String, Type::Char, false},
      {Type::Void, u, true},
      {Type::flux(Type::Int), Type::Int, false},
      // <unknown> accepts everything.
      {u, Type::Void, true},
      {u, Type::fun({}, Type::Void), true},
  };
  for (const Case& c : cases) {
    // Both types are printed because a failing bool comparison would otherwise show only true and
    // false, with no hint of which row broke.
    EXPECT_EQ(Type::is_assignable(c.expected, c.found), c.ok) << c.expected.display() << " <- " << c.found.display();
  }
}

// The list holds what was found and the second argument is the expected type. One bad element is
// enough for true, and an empty list has none, so it gives false.
TEST(Type, HasUnassignable) {
  std::vector<Type> none;
  EXPECT_FALSE(has_unassignable(none, Type::Int));
  // long passes against int because integers accept any width, so all three elements are
  // acceptable here.
  std::vector<Type> ints = {Type::Int, Type::Long, Type::Unknown};
  EXPECT_FALSE(has_unassignable(ints, Type::Int));
  std::vector<Type> mixed = {Type::Int, Type::String};
  EXPECT_TRUE(has_unassignable(mixed, Type::Int));
  // <unknown> elements never count, even against a type that rejects them.
  std::vector<Type> unknowns = {Type::Unknown};
  // Assigning unknown to an optional int is refused in the Assignability table. A false result
  // here therefore shows that unknown elements are skipped before that rule is asked.
  EXPECT_FALSE(has_unassignable(unknowns, opt(Type::Int)));
}

// Covers the twelve integer kinds. isize and usize are expected to be 64 bits, the same as long
// and ulong, whatever machine runs the test.
TEST(Type, IntBitWidth) {
  struct Case {
    Type::Kind kind;
    uint32_t bits;
  } cases[] = {{Type::I8, 8},     {Type::I16, 16},   {Type::Int, 32},   {Type::Long, 64},
               {Type::I128, 128}, {Type::Isize, 64}, {Type::Byte, 8},   {Type::Short, 16},
               {Type::Uint, 32},  {Type::Ulong, 64}, {Type::U128, 128}, {Type::Usize, 64}};
  for (const Case& c : cases) EXPECT_EQ(int_bit_width(c.kind), c.bits) << Type(c.kind).display();
}

// Asks the same question as the rows that assign to any, but as a function of one type. Among
// arrays, byte[] passes and int[] does not, so the element type decides. Void fails because there
// is no value to pass, and an optional int fails even though any accepts other types.
TEST(Type, AnyCompatible) {
  EXPECT_TRUE(is_any_compatible(Type::String));
  EXPECT_TRUE(is_any_compatible(Type::Any));
  EXPECT_TRUE(is_any_compatible(Type::Unknown));
  EXPECT_TRUE(is_any_compatible(arr(Type::Byte)));
  EXPECT_FALSE(is_any_compatible(Type::Void));
  EXPECT_FALSE(is_any_compatible(arr(Type::Int)));
  EXPECT_FALSE(is_any_compatible(opt(Type::Int)));
}

TEST(Type, SubstituteType) {
  Bindings b;
  // Only T is bound, which lets the later lines tell replaced parameters from those left alone.
  b.insert("T", Type::Int);
  // The replacement has to reach through nested parts: T sits inside an array that is itself the
  // value of a map.
  EXPECT_EQ(substitute_type(Type::map(Type::String, arr(Type::param("T"))), b),
            Type::map(Type::String, arr(Type::Int)));
  // Parameter types and the return type are both visited, the latter through an optional.
  EXPECT_EQ(substitute_type(Type::fun({Type::param("T")}, opt(Type::param("T"))), b),
            Type::fun({Type::Int}, opt(Type::Int)));
  // A parameter without a binding comes back unchanged and is not turned into unknown.
  EXPECT_EQ(substitute_type(Type::param("U"), b), Type::param("U"));
  // Tasks and channels are copied as they are.
  EXPECT_EQ(substitute_type(Type::task(Type::param("T")), b), Type::task(Type::param("T")));
  // The T inside stays a parameter although b binds it, so a caller cannot expect the result to be
  // free of bound names.
  EXPECT_EQ(substitute_type(Type::channel(Type::param("T")), b), Type::channel(Type::param("T")));
}

}  // namespace
}  // namespace vevez
