#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check_fixture.h"

namespace vevez {
namespace {

using namespace tree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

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

TEST_F(AccessTest, LengthsAreLongOnStringsArraysAndMaps) {
  local("s", Type::String);
  local("xs", Type::array(Type::Bool));
  local("m", Type::map(Type::String, Type::Int));
  local("n", Type::Int);
  for (const char* name : {"s", "xs", "m"}) {
    EXPECT_EQ(check(field(id(name), "len")), Type(Type::Long)) << name;
    EXPECT_EQ(check(field(id(name), "length")), Type(Type::Long)) << name;
  }
  // Neither is a field: silently undetermined.
  EXPECT_EQ(check(field(id("xs"), "size")), Type(Type::Unknown));
  EXPECT_EQ(check(field(id("n"), "len")), Type(Type::Unknown));
  EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(AccessTest, StructFieldsAndMissingOnes) {
  local("p", Type::named("Point"));
  local("maybe", Type::optional(Type::named("Point")));
  EXPECT_EQ(check(field(id("p"), "label")), Type(Type::String));
  EXPECT_EQ(check(field(id("maybe"), "x")), Type(Type::Int));
  EXPECT_EQ(check(field(id("p"), "z", {10, 13})), Type(Type::Unknown));
  EXPECT_EQ(check(field(id("maybe"), "z", {20, 27})), Type(Type::Unknown));
  EXPECT_THAT(errors(), ElementsAre("E0214: no field `z` on type `Point` @10-13",
                                    "E0214: no field `z` on type `Point` @20-27"));
}

TEST_F(AccessTest, NamedTypesThatAreNoStructAreSilent) {
  local("c", Type::named("Color"));
  local("pp", Type::optional(Type::optional(Type::named("Point"))));
  EXPECT_EQ(check(field(id("c"), "red")), Type(Type::Unknown));
  // Only one level of optional is looked through.
  EXPECT_EQ(check(field(id("pp"), "z")), Type(Type::Unknown));
  EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(AccessTest, GenericInstanceFieldsTakeTheInstanceBindings) {
  local("b", Type::named("Box__i32"));
  EXPECT_EQ(check(field(id("b"), "value")), Type(Type::Int));
  EXPECT_EQ(check(field(id("b"), "items")), Type::array(Type::Int));
  check(field(id("b"), "nope", {3, 9}));
  EXPECT_THAT(errors(), ElementsAre("E0214: no field `nope` on type `Box__i32` @3-9"));
}

TEST_F(AccessTest, OptionalChainingIsAlwaysOptionalAndSilent) {
  local("maybe", Type::optional(Type::named("Point")));
  local("ptr", Type::ptr(Type::named("Point")));
  local("name", Type::optional(Type::String));
  EXPECT_EQ(check(opt_field(id("maybe"), "x")), Type::optional(Type::Int));
  EXPECT_EQ(check(opt_field(id("ptr"), "label")), Type::optional(Type::String));
  EXPECT_EQ(check(opt_field(id("maybe"), "z")), Type::optional(Type::Unknown));
  EXPECT_EQ(check(opt_field(id("name"), "len")), Type::optional(Type::Long));
  EXPECT_EQ(check(opt_field(id("name"), "first")), Type::optional(Type::Unknown));
  EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(AccessTest, IndexingArraysMapsAndPointers) {
  local("xs", Type::array(Type::String));
  local("m", Type::map(Type::String, Type::Bool));
  local("p", Type::ptr(Type::Double));
  local("i", Type::Byte);
  EXPECT_EQ(check(index(id("xs"), id("i"))), Type(Type::String));
  EXPECT_EQ(check(index(id("m"), str("k"))), Type(Type::Bool));
  ctx.unsafe_depth = 1;
  EXPECT_EQ(check(index(id("p"), lit(0))), Type(Type::Double));
  EXPECT_THAT(errors(), IsEmpty());
}

TEST_F(AccessTest, IndexErrors) {
  local("xs", Type::array(Type::Int));
  local("m", Type::map(Type::String, Type::Int));
  local("p", Type::ptr(Type::Int));
  local("v", Type::ptr(Type::Void));
  local("s", Type::String);
  local("u", Type::Unknown);

  EXPECT_EQ(check(index(id("xs"), str("k", {4, 7}))), Type(Type::Int));
  check(index(id("xs"), id("u", {9, 10})));  // <unknown> is not an integer type here
  check(index(id("m"), lit(1, {12, 13})));
  check(index(id("p"), lit(0), {15, 20}));
  EXPECT_EQ(check(index(id("v"), lit(0), {22, 27})), Type(Type::Unknown));
  EXPECT_EQ(check(index(id("s"), lit(0), {30, 34})), Type(Type::Unknown));
  EXPECT_EQ(check(index(id("u"), lit(0), {36, 40})), Type(Type::Unknown));

  const std::string unsafe_text =
      "reading through a pointer needs an `unsafe` block: nothing here knows how many elements are behind that "
      "pointer";
  EXPECT_THAT(errors(), ElementsAre("E0210: type mismatch: expected `int`, found `string` @4-7",
                                    "E0210: type mismatch: expected `int`, found `<unknown>` @9-10",
                                    "E0210: type mismatch: expected `string`, found `int` @12-13",
                                    "E0280: " + unsafe_text + " @15-20",
                                    "E0280: " + unsafe_text + " @22-27",
                                    "E0215: cannot index into type `ptr<void>` @22-27",
                                    "E0215: cannot index into type `string` @30-34",
                                    "E0215: cannot index into type `<unknown>` @36-40"));
}

TEST_F(AccessTest, ArrayLiterals) {
  local("p", Type::named("Point"));
  EXPECT_EQ(check(array({})), Type::array(Type::Unknown));
  EXPECT_EQ(check(array(exprs(lit(1), str("a"), boolean(true)))), Type::array(Type::Any));
  EXPECT_EQ(check(array(exprs(lit(1), lit(int64_t{1} << 40)))), Type::array(Type::Int));  // int and long
  EXPECT_EQ(check(array(exprs(lit(1), id("nothing", {1, 8})))), Type::array(Type::Any));
  EXPECT_EQ(check(array(exprs(lit(1), id("p", {10, 11}), lit(2)))), Type::array(Type::Int));
  EXPECT_EQ(check(array(exprs(id("p"), id("p")))), Type::array(Type::named("Point")));
  EXPECT_THAT(errors(), ElementsAre("E0201: cannot find variable `nothing` in this scope @1-8",
                                    "E0210: type mismatch: expected `int`, found `Point` @10-11"));
}

TEST_F(AccessTest, MapLiterals) {
  EXPECT_EQ(check(map_lit({})), Type::map(Type::Unknown, Type::Unknown));
  EXPECT_EQ(check(map_lit(pairs(str("a"), lit(1), str("b"), lit(2)))), Type::map(Type::String, Type::Int));
  EXPECT_EQ(check(map_lit(pairs(str("a"), lit(1), str("b"), str("two")))), Type::map(Type::String, Type::Any));
  // The key type is the first key's, whatever follows.
  EXPECT_EQ(check(map_lit(pairs(lit(1), lit(1), str("b", {5, 8}), lit(2)))), Type::map(Type::Int, Type::Int));
  EXPECT_THAT(errors(), ElementsAre("E0210: type mismatch: expected `int`, found `string` @5-8"));
}

TEST_F(AccessTest, MapLiteralValueErrorsFollowTheKeys) {
  local("p", Type::named("Point"));
  check(map_lit(pairs(lit(1), lit(1), str("k", {3, 4}), id("p", {5, 6}), lit(3), id("p", {7, 8}))));
  EXPECT_THAT(errors(), ElementsAre("E0210: type mismatch: expected `int`, found `string` @3-4",
                                    "E0210: type mismatch: expected `int`, found `Point` @5-6",
                                    "E0210: type mismatch: expected `int`, found `Point` @7-8"));
}

TEST_F(AccessTest, StructLiterals) {
  EXPECT_EQ(check(struct_lit("Point", {}, inits("x", lit(1)))), Type::named("Point"));  // label left out
  // An unknown field is reported at the literal, and its value left alone.
  EXPECT_EQ(check(struct_lit("Point", {}, inits("z", id("never_checked"), "x", str("no", {6, 10})), {0, 20})),
            Type::named("Point"));
  EXPECT_EQ(check(struct_lit("Nope", {}, inits("a", id("never_checked")), {30, 40})), Type(Type::Unknown));
  EXPECT_THAT(errors(), ElementsAre("E0214: no field `z` on type `Point` @0-20",
                                    "E0210: type mismatch: expected `int`, found `string` @6-10",
                                    "E0202: cannot find type `Nope` in this scope @30-40"));
}

TEST_F(AccessTest, GenericStructLiteralsNameTheirInstance) {
  Type t = check(struct_lit("Box", types(ty(TypeExprKind::I32)), inits("value", str("s", {2, 5}))));
  EXPECT_EQ(t, Type::named("Box__i32"));
  // Without type arguments the count is reported, the plain name stays and
  // the field keeps its parameter type.
  EXPECT_EQ(check(struct_lit("Box", {}, inits("value", lit(1, {10, 11})), {7, 9})), Type::named("Box"));
  EXPECT_THAT(errors(), ElementsAre("E0210: type mismatch: expected `int`, found `string` @2-5",
                                    "E0210: type mismatch: expected `Box<1 args>`, found `0 type args` @7-9",
                                    "E0210: type mismatch: expected `T`, found `int` @10-11"));
}

}  // namespace
}  // namespace vevez
