/*
 * Checks the types and errors that come from reading fields, indexing, and writing array, map and
 * struct literals. Each test declares locals of the types it needs, runs check on a tree built by
 * hand, and compares the resulting type. The errors gathered in the shared context are then
 * compared as text, with their spans and in the order of reporting. That makes the order of the
 * check calls within a test part of what is asserted, and an expected empty list proves that a
 * case stays silent.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check_fixture.h"

namespace vevez {
namespace {

using namespace tree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Googletest builds a new fixture for each test, so locals and errors do not carry over. Point is
// a plain struct; Box is generic in T, with one field of type T and one of type T[], so that
// bindings are tried both directly and inside another type.
struct AccessTest : CheckFixture, ::testing::Test {
  AccessTest() {
    StructInfo& point = add_struct("Point");
    point.fields.insert("x", Type::Int);
    point.fields.insert("label", Type::String);
    StructInfo& box = add_struct("Box", {"T"});
    box.fields.insert("value", Type::param("T"));
    box.fields.insert("items", Type::array(Type::param("T")));
  }
};

// All three kinds of value answer to both len and length, and the result is long even though
// integer literals are int.
TEST_F(AccessTest, LengthsAreLongOnStringsArraysAndMaps) {
  local("s", Type::String);
  local("xs", Type::array(Type::Bool));
  local("m", Type::map(Type::String, Type::Int));
  local("n", Type::Int);
  for (const char* name : {"s", "xs", "m"}) {
    EXPECT_EQ(check(field(ident(name), "len")), Type(Type::Long)) << name;
    EXPECT_EQ(check(field(ident(name), "length")), Type(Type::Long)) << name;
  }
  // Neither is a field: silently undetermined.
  EXPECT_EQ(check(field(ident("xs"), "size")), Type(Type::Unknown));
  // An int has no length, yet the checker answers with the unknown type and reports nothing.
  EXPECT_EQ(check(field(ident("n"), "len")), Type(Type::Unknown));
  EXPECT_THAT(errors(), IsEmpty());
}

// Plain field access sees through an optional struct. The error for a missing field then names
// `Point`, not the optional type, and takes the span of the whole field expression.
TEST_F(AccessTest, StructFieldsAndMissingOnes) {
  local("p", Type::named("Point"));
  local("maybe", Type::optional(Type::named("Point")));
  EXPECT_EQ(check(field(ident("p"), "label")), Type(Type::String));
  EXPECT_EQ(check(field(ident("maybe"), "x")), Type(Type::Int));
  EXPECT_EQ(check(field(ident("p"), "z", {10, 13})), Type(Type::Unknown));
  EXPECT_EQ(check(field(ident("maybe"), "z", {20, 27})), Type(Type::Unknown));
  EXPECT_THAT(errors(),
              ElementsAre("E0214: no field `z` on type `Point` @10-13", "E0214: no field `z` on type `Point` @20-27"));
}

// Color is not a registered struct, so its fields cannot be looked up and the result is unknown
// without an error.
TEST_F(AccessTest, NamedTypesThatAreNoStructAreSilent) {
  local("c", Type::named("Color"));
  local("pp", Type::optional(Type::optional(Type::named("Point"))));
  EXPECT_EQ(check(field(ident("c"), "red")), Type(Type::Unknown));
  // Only one level of optional is looked through.
  EXPECT_EQ(check(field(ident("pp"), "z")), Type(Type::Unknown));
  EXPECT_THAT(errors(), IsEmpty());
}

// Box__i32 is no struct of its own in the fixture: the name stands for Box with T bound to int. So
// value, declared T, reads as int, and items, declared T[], as int[]. The error keeps the
// instance's name rather than Box.
TEST_F(AccessTest, GenericInstanceFieldsTakeTheInstanceBindings) {
  local("b", Type::named("Box__i32"));
  EXPECT_EQ(check(field(ident("b"), "value")), Type(Type::Int));
  EXPECT_EQ(check(field(ident("b"), "items")), Type::array(Type::Int));
  check(field(ident("b"), "nope", {3, 9}));
  EXPECT_THAT(errors(), ElementsAre("E0214: no field `nope` on type `Box__i32` @3-9"));
}

// Optional chaining wraps the field's type in an optional, for pointers to structs and optional
// strings too. A missing field, an error with plain access, becomes an optional of unknown here.
TEST_F(AccessTest, OptionalChainingIsAlwaysOptionalAndSilent) {
  local("maybe", Type::optional(Type::named("Point")));
  local("ptr", Type::ptr(Type::named("Point")));
  local("name", Type::optional(Type::String));
  EXPECT_EQ(check(opt_field(ident("maybe"), "x")), Type::optional(Type::Int));
  EXPECT_EQ(check(opt_field(ident("ptr"), "label")), Type::optional(Type::String));
  EXPECT_EQ(check(opt_field(ident("maybe"), "z")), Type::optional(Type::Unknown));
  EXPECT_EQ(check(opt_field(ident("name"), "len")), Type::optional(Type::Long));
  EXPECT_EQ(check(opt_field(ident("name"), "first")), Type::optional(Type::Unknown));
  EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(AccessTest, IndexingArraysMapsAndPointers) {
  local("xs", Type::array(Type::String));
  local("m", Type::map(Type::String, Type::Bool));
  local("p", Type::ptr(Type::Double));
  // A byte is enough for an array index; the type need not be int itself.
  local("i", Type::Byte);
  EXPECT_EQ(check(index(ident("xs"), ident("i"))), Type(Type::String));
  EXPECT_EQ(check(index(ident("m"), str_lit("k"))), Type(Type::Bool));
  // A depth above zero stands for being inside an `unsafe` block. Without it the pointer read
  // below would report E0280, as IndexErrors shows. It is set after the array and map reads, which
  // do not need it.
  ctx.unsafe_depth = 1;
  EXPECT_EQ(check(index(ident("p"), int_lit(0))), Type(Type::Double));
  EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(AccessTest, IndexErrors) {
  local("xs", Type::array(Type::Int));
  local("m", Type::map(Type::String, Type::Int));
  local("p", Type::ptr(Type::Int));
  local("v", Type::ptr(Type::Void));
  local("s", Type::String);
  local("u", Type::Unknown);

  // A wrong index type does not spoil the result: the element type is still int, so the code
  // around it can be checked further.
  EXPECT_EQ(check(index(ident("xs"), str_lit("k", {4, 7}))), Type(Type::Int));
  check(index(ident("xs"), ident("u", {9, 10})));  // <unknown> is not an integer type here
  check(index(ident("m"), int_lit(1, {12, 13})));
  check(index(ident("p"), int_lit(0), {15, 20}));
  // Two errors come from this one expression: the missing `unsafe` first, then the pointer to
  // void, which has no element type to give.
  EXPECT_EQ(check(index(ident("v"), int_lit(0), {22, 27})), Type(Type::Unknown));
  EXPECT_EQ(check(index(ident("s"), int_lit(0), {30, 34})), Type(Type::Unknown));
  EXPECT_EQ(check(index(ident("u"), int_lit(0), {36, 40})), Type(Type::Unknown));

  const std::string unsafe_text =
      "reading through a pointer needs an `unsafe` block: nothing here knows how many elements are behind that "
      "pointer";
  // The mismatches sit at the index's own span, while E0280 and E0215 take the span of the whole
  // index expression.
  EXPECT_THAT(errors(), ElementsAre("E0210: type mismatch: expected `int`, found `string` @4-7",
                                    "E0210: type mismatch: expected `int`, found `<unknown>` @9-10",
                                    "E0210: type mismatch: expected `string`, found `int` @12-13",
                                    "E0280: " + unsafe_text + " @15-20", "E0280: " + unsafe_text + " @22-27",
                                    "E0215: cannot index into type `ptr<void>` @22-27",
                                    // Indexing what failed to check adds nothing: it was reported where it failed.
                                    "E0215: cannot index into type `string` @30-34"));
}

// The element type starts from the first element and may widen as the others are read. Mixed
// scalars such as int, string and bool give any[], and an empty literal leaves the element type
// unknown.
TEST_F(AccessTest, ArrayLiterals) {
  local("p", Type::named("Point"));
  EXPECT_EQ(check(array_lit({})), Type::array(Type::Unknown));
  EXPECT_EQ(check(array_lit(exprs(int_lit(1), str_lit("a"), bool_lit(true)))), Type::array(Type::Any));
  // Integers of several widths take the widest, which holds every element.
  EXPECT_EQ(check(array_lit(exprs(int_lit(1), int_lit(int64_t{1} << 40), int_lit(2)))), Type::array(Type::Long));
  // The first element need not be an integer: 0.5 followed by 1 gives double[].
  EXPECT_EQ(check(array_lit(exprs(float_lit(0.5), int_lit(1)))), Type::array(Type::Double));
  // The undeclared name is reported once, as a name. Its unknown type then turns the array into
  // any[] without a mismatch on top.
  EXPECT_EQ(check(array_lit(exprs(int_lit(1), ident("nothing", {1, 8})))), Type::array(Type::Any));
  // A struct among integers is an error, unlike a string among them: the array stays int[] and the
  // struct is reported at its own span.
  EXPECT_EQ(check(array_lit(exprs(int_lit(1), ident("p", {10, 11}), int_lit(2)))), Type::array(Type::Int));
  EXPECT_EQ(check(array_lit(exprs(ident("p"), ident("p")))), Type::array(Type::named("Point")));
  EXPECT_THAT(errors(), ElementsAre("E0201: cannot find variable `nothing` in this scope @1-8",
                                    "E0210: type mismatch: expected `int`, found `Point` @10-11"));
}

// Values are joined as in array literals: int with string gives any, and int with a literal of 2
// to the power 40 gives long. Keys are not joined.
TEST_F(AccessTest, MapLiterals) {
  EXPECT_EQ(check(map_lit({})), Type::map(Type::Unknown, Type::Unknown));
  EXPECT_EQ(check(map_lit(pairs(str_lit("a"), int_lit(1), str_lit("b"), int_lit(2)))),
            Type::map(Type::String, Type::Int));
  EXPECT_EQ(check(map_lit(pairs(str_lit("a"), int_lit(1), str_lit("b"), str_lit("two")))),
            Type::map(Type::String, Type::Any));
  EXPECT_EQ(check(map_lit(pairs(str_lit("a"), int_lit(1), str_lit("b"), int_lit(int64_t{1} << 40)))),
            Type::map(Type::String, Type::Long));
  // The key type is the first key's, whatever follows.
  EXPECT_EQ(check(map_lit(pairs(int_lit(1), int_lit(1), str_lit("b", {5, 8}), int_lit(2)))),
            Type::map(Type::Int, Type::Int));
  EXPECT_THAT(errors(), ElementsAre("E0210: type mismatch: expected `int`, found `string` @5-8"));
}

// The value type stays int after the first mismatch, so both structs are reported, each at its own
// span.
TEST_F(AccessTest, MapLiteralValueErrorsFollowTheKeys) {
  local("p", Type::named("Point"));
  check(
      map_lit(pairs(int_lit(1), int_lit(1), str_lit("k", {3, 4}), ident("p", {5, 6}), int_lit(3), ident("p", {7, 8}))));
  EXPECT_THAT(errors(), ElementsAre("E0210: type mismatch: expected `int`, found `string` @3-4",
                                    "E0210: type mismatch: expected `int`, found `Point` @5-6",
                                    "E0210: type mismatch: expected `int`, found `Point` @7-8"));
}

// Fields may be left out without an error, and a wrong field or value still gives the struct's
// type. Only an unknown struct name makes the result unknown.
TEST_F(AccessTest, StructLiterals) {
  EXPECT_EQ(check(struct_lit("Point", {}, inits("x", int_lit(1)))), Type::named("Point"));  // label left out
  // An unknown field is reported at the literal, and its value left alone.
  EXPECT_EQ(check(struct_lit("Point", {}, inits("z", ident("never_checked"), "x", str_lit("no", {6, 10})), {0, 20})),
            Type::named("Point"));
  // With no struct to look fields up in, the initializers are skipped, so the undeclared name in
  // them brings no second error.
  EXPECT_EQ(check(struct_lit("Nope", {}, inits("a", ident("never_checked")), {30, 40})), Type(Type::Unknown));
  EXPECT_THAT(errors(), ElementsAre("E0214: no field `z` on type `Point` @0-20",
                                    "E0210: type mismatch: expected `int`, found `string` @6-10",
                                    "E0202: cannot find type `Nope` in this scope @30-40"));
}

TEST_F(AccessTest, GenericStructLiteralsNameTheirInstance) {
  // The type argument I32 binds T to int and gives the type the name Box__i32. The field value
  // then expects int, and the string is reported.
  Type t = check(struct_lit("Box", {ty(TypeExprKind::I32)}, inits("value", str_lit("s", {2, 5}))));
  EXPECT_EQ(t, Type::named("Box__i32"));
  // Without type arguments the count is reported, the plain name stays and
  // the field keeps its parameter type.
  EXPECT_EQ(check(struct_lit("Box", {}, inits("value", int_lit(1, {10, 11})), {7, 9})), Type::named("Box"));
  EXPECT_THAT(errors(), ElementsAre("E0210: type mismatch: expected `int`, found `string` @2-5",
                                    "E0210: type mismatch: expected `Box<1 args>`, found `0 type args` @7-9",
                                    "E0210: type mismatch: expected `T`, found `int` @10-11"));
}

}  // namespace
}  // namespace vevez
