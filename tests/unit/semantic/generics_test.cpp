/*
 * Checks how generic types become flat names and are read back from them. A type is mangled to a
 * text, a struct's name and its mangled arguments are joined with `__`, and a resolved struct type
 * holds only that joined name, so lookup and substitution have to decode it to get the arguments
 * back. The later tests cover what feeds those names: binding parameters from arguments, resolving
 * written type expressions, and checking the model intrinsics. Where a test uses a CheckContext,
 * its errors pile up until cleared, so the order of calls matters.
 */
#include <gtest/gtest.h>

#include "check_fixture.h"
#include "semantic/check_internal.h"

namespace vevez {
namespace {

using namespace tree;

Type arr(Type t) { return Type::array(std::move(t)); }

// Only the parameter list is filled in. An empty list makes a plain struct, which lookup, binding
// and type resolution treat differently from a generic one.
void add_struct(CheckContext& ctx, std::string name, std::vector<std::string> params) {
  StructInfo info;
  info.type_params = std::move(params);
  ctx.structs.insert(std::move(name), std::move(info));
}

// Mangled texts use width-based spellings, not the names shown in messages: Int displays as `int`
// but mangles to `i32`. Byte and Short are the unsigned ones, `u8` and `u16`. Wrappers are
// prefixes, so an array of arrays of Int is `arr_arr_i32`.
TEST(Mangle, TextsOfTheSpelledOutTypes) {
  struct Case {
    Type ty;
    const char* text;
  } cases[] = {
      {Type::I8, "i8"},
      {Type::I16, "i16"},
      {Type::Int, "i32"},
      {Type::Long, "i64"},
      {Type::I128, "i128"},
      {Type::Byte, "u8"},
      {Type::Short, "u16"},
      {Type::Uint, "u32"},
      {Type::Ulong, "u64"},
      {Type::Float, "f32"},
      {Type::Double, "f64"},
      {Type::Bool, "bool"},
      {Type::String, "str"},
      {arr(arr(Type::Int)), "arr_arr_i32"},
      {Type::named("User"), "s_User"},
      {Type::Unknown, "t"},
  };
  for (const Case& c : cases) EXPECT_EQ(mangle_type(c.ty), c.text);
}

// A wrapper of one type needs no length, because the rest of the text is its content. With several
// parts, each part but the last carries its length, since names may hold underscores: the key
// `s_My_Key` is 8 characters, giving `map_8_s_My_Key_` and then the value. A function starts with
// its parameter count, so `fn_2_3_i32_3_str_bool` is two parameters of 3 characters each and the
// result `bool`.
TEST(Mangle, EveryOtherTypeHasItsOwnText) {
  struct Case {
    Type ty;
    const char* text;
  } cases[] = {
      {Type::Isize, "isize"},
      {Type::U128, "u128"},
      {Type::Usize, "usize"},
      {Type::Char, "char"},
      {Type::Void, "void"},
      {Type::Any, "any"},
      {Type::Json, "json"},
      {Type::Process, "process"},
      {Type::optional(Type::Int), "opt_i32"},
      {Type::ptr(Type::Void), "ptr_void"},
      {Type::flux(Type::Int), "flux_i32"},
      {Type::task(Type::String), "task_str"},
      {Type::channel(Type::Long), "chan_i64"},
      {Type::param("T"), "p_T"},
      {Type::map(Type::String, Type::Int), "map_3_str_i32"},
      {Type::result(Type::Int, Type::String), "res_3_i32_str"},
      {Type::fun({}, Type::Void), "fn_0_void"},
      {Type::fun({Type::Int, Type::String}, Type::Bool), "fn_2_3_i32_3_str_bool"},
      {Type::map(Type::named("My_Key"), arr(Type::named("User"))), "map_8_s_My_Key_arr_s_User"},
  };
  for (const Case& c : cases) EXPECT_EQ(mangle_type(c.ty), c.text) << c.ty.display();
}

// Instance names are the only record of a struct's type arguments, so decoding must give back an
// equal type. The list favours names that look like the encoding itself, such as `s_`, `A_` and
// `K_1`, and nests multi-part types on both sides of a map.
TEST(Mangle, DecodeReadsBackWhatMangleWrites) {
  const Type types[] = {
      Type::I8,
      Type::I16,
      Type::Int,
      Type::Long,
      Type::I128,
      Type::Isize,
      Type::Byte,
      Type::Short,
      Type::Uint,
      Type::Ulong,
      Type::U128,
      Type::Usize,
      Type::Float,
      Type::Double,
      Type::Bool,
      Type::Char,
      Type::String,
      Type::Void,
      Type::Any,
      Type::Json,
      Type::Process,
      Type::Unknown,
      Type::named("User"),
      Type::named("a_b_c"),
      Type::named("s_"),
      Type::param("T"),
      arr(Type::Int),
      arr(Type::named("Row")),
      Type::optional(arr(Type::Char)),
      Type::ptr(Type::ptr(Type::Byte)),
      Type::flux(Type::Double),
      Type::task(Type::Void),
      Type::channel(Type::Json),
      Type::map(Type::String, Type::map(Type::named("K_1"), Type::Any)),
      Type::map(Type::map(Type::Int, Type::Int), Type::named("V")),
      Type::result(Type::named("Ok_Type"), arr(Type::String)),
      Type::fun({Type::named("A_"), Type::fun({Type::Int}, Type::Void), Type::map(Type::Int, Type::String)},
                Type::optional(Type::named("R"))),
      Type::fun({}, Type::fun({}, Type::Unknown)),
  };
  std::vector<std::string> texts;
  for (const Type& t : types) {
    std::string text = mangle_type(t);
    EXPECT_EQ(decode_mangled_type(text), t) << text;
    // Comparing with all earlier texts proves the mangling is one-to-one over this list. If two
    // types shared a text, two different instances of a generic struct would get the same name.
    for (const std::string& other : texts) EXPECT_NE(text, other) << "two types share one text";
    texts.push_back(text);
  }
}

// Malformed text yields Unknown instead of failing. As Unknown also has a valid text of its own,
// `t`, a caller can't tell the two apart by the result.
TEST(Mangle, DecodingTextsNeverWritten) {
  EXPECT_EQ(decode_mangled_type(""), Type::Unknown);
  EXPECT_EQ(decode_mangled_type("x"), Type::Unknown);
  EXPECT_EQ(decode_mangled_type("zz"), Type::Unknown);
  // The tag alone is accepted: whatever follows `s_` is the name, even when nothing does.
  EXPECT_EQ(decode_mangled_type("s_"), Type::named(""));
  // The stated length 99 runs past the end of the text.
  EXPECT_EQ(decode_mangled_type("map_99_str_i32"), Type::Unknown);
  // Three characters give `str`, but the next one is `i` where the separating underscore has to
  // be.
  EXPECT_EQ(decode_mangled_type("map_3_stri32"), Type::Unknown);
  // Five parameters are announced and no length-prefixed part follows.
  EXPECT_EQ(decode_mangled_type("fn_5_void"), Type::Unknown);
  // Twenty nines exceed the range of a 64-bit integer, so reading the count has to survive
  // overflow.
  EXPECT_EQ(decode_mangled_type("fn_99999999999999999999_void"), Type::Unknown);
  // The single parameter `i32` uses up the text and leaves nothing for the result.
  EXPECT_EQ(decode_mangled_type("fn_1_3_i32"), Type::Unknown);
  EXPECT_EQ(decode_mangled_type("res_"), Type::Unknown);
}

TEST(Mangle, DecodingIsBoundedInDepth) {
  // A type name in the source may be any length; one made of wrappers must
  // not recurse as deep as it is long.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "arr_";
  Type t = decode_mangled_type(deep + "i32");
  int depth = 0;
  const Type* at = &t;
  // Walks down the arrays that were decoded. Past the depth limit the decoder gives Unknown for
  // the rest, so the chain ends there and never reaches the `i32` at the end of the text.
  while (at->is(Type::Array)) {
    at = &at->inner();
    ++depth;
  }
  EXPECT_TRUE(at->is_unknown());
  // The exact limit is left open. It only has to be below the 100000 wrappers written and, by the
  // check that follows, high enough for 300.
  EXPECT_LT(depth, 100000);
  // Nesting a program can write reads back whole.
  Type written = Type::Int;
  for (int i = 0; i < 300; ++i) written = arr(std::move(written));
  EXPECT_EQ(decode_mangled_type(mangle_type(written)), written);
}

// Parts follow the order of the parameter list, not the order in which bindings were inserted.
TEST(Mangle, GenericInstanceName) {
  Bindings b;
  b.insert("A", Type::Int);
  b.insert("B", Type::named("User"));
  std::vector<std::string> params = {"A", "B"};
  EXPECT_EQ(generic_instance_name("Pair", b, params), "Pair__i32__s_User");
  // `C` has no binding, so its slot is filled with `t`, the text of Unknown. Dropping the slot
  // would leave two parts for three parameters and move `B` into the wrong position.
  std::vector<std::string> three = {"A", "C", "B"};
  EXPECT_EQ(generic_instance_name("Trio", b, three), "Trio__i32__t__s_User");
}

TEST(StructInstance, LookupDecodesWhatManglingWrites) {
  CheckContext ctx;
  // With an empty table there is nothing to match the name against, and the answer is an empty
  // optional, not an error.
  EXPECT_FALSE(lookup_struct_instance(ctx, "Pair__i32__str").has_value()) << "no structs at all";
  add_struct(ctx, "Point", {});
  add_struct(ctx, "Pair", {"A", "B"});
  add_struct(ctx, "Box", {"T"});

  auto plain = lookup_struct_instance(ctx, "Point");
  // ASSERT instead of EXPECT, because the lines below dereference the optional and the test has to
  // stop if it is empty.
  ASSERT_TRUE(plain);
  // This compares pointers: the result refers to the entry inside ctx.structs and isn't a copy, so
  // it is usable only as long as that entry stays in place.
  EXPECT_EQ(plain->info, ctx.structs.find("Point"));
  EXPECT_TRUE(plain->bindings.empty());

  // The name is matched as `Pair` followed by one part per parameter: `i32` goes to A and `str` to
  // B, by position.
  auto pair = lookup_struct_instance(ctx, "Pair__i32__str");
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->info, ctx.structs.find("Pair"));
  EXPECT_EQ(*pair->bindings.find("A"), Type::Int);
  EXPECT_EQ(*pair->bindings.find("B"), Type::String);

  // An array part reads back as the array (not <unknown>).
  auto arrays = lookup_struct_instance(ctx, "Pair__arr_i32__str");
  ASSERT_TRUE(arrays);
  EXPECT_EQ(*arrays->bindings.find("A"), arr(Type::Int));

  // Round trip through the one mangling: every binding comes back as it went in.
  const Type bound[] = {Type::Char,
                        Type::Json,
                        arr(Type::Int),
                        Type::map(Type::String, Type::Any),
                        Type::optional(Type::named("User")),
                        Type::fun({Type::Int}, Type::Bool),
                        Type::Unknown};
  for (const Type& t : bound) {
    Bindings b;
    b.insert("T", t);
    std::vector<std::string> params = {"T"};
    std::string name = generic_instance_name("Box", b, params);
    auto found = lookup_struct_instance(ctx, name);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->info, ctx.structs.find("Box"));
    EXPECT_EQ(*found->bindings.find("T"), t) << name;
  }
  // Box<char> and Box<Json> are two instances.
  EXPECT_NE(mangle_type(Type::Char), mangle_type(Type::Json));

  EXPECT_FALSE(lookup_struct_instance(ctx, "Pair__i32")) << "one part for two parameters";
  // Parts are separated by `__`, so a struct called `A__B` used as an argument reads as two parts.
  // `s_A`, `B` and `i32` are three parts for two parameters, and the lookup gives nothing.
  EXPECT_FALSE(lookup_struct_instance(ctx, "Pair__s_A__B__i32")) << "a named part holding __";
  // The whole base name has to match; `Pair` being a prefix of `Pairs` isn't enough.
  EXPECT_FALSE(lookup_struct_instance(ctx, "Pairs__i32__str"));
  EXPECT_FALSE(lookup_struct_instance(ctx, "Point__i32")) << "a plain struct has no instances";
}

// `A__i32__str` has two valid readings: struct `A` with T = int and U = string, or struct `A__i32`
// with V = string. The entry that comes first in the table wins, so changing the table's order
// would change the answer.
TEST(StructInstance, FirstGenericStructInTableOrderAnswers) {
  CheckContext ctx;
  add_struct(ctx, "A", {"T", "U"});
  add_struct(ctx, "A__i32", {"V"});
  auto found = lookup_struct_instance(ctx, "A__i32__str");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->info, ctx.structs.find("A"));
}

// An instance name of bound parameters is rewritten wherever it stands in the
// type, tasks and channels included.
TEST(StructInstance, SubstituteRewritesInstanceNamesInEveryWrapper) {
  CheckContext ctx;
  add_struct(ctx, "Pair", {"A", "B"});
  Bindings b;
  b.insert("A", Type::String);
  b.insert("B", Type::Int);
  // The parameters are swapped on purpose. The first slot holds parameter B, bound to Int, and the
  // second holds A, bound to String, so the result is `Pair__i32__str`. Replacing by position
  // instead of by the name in each part would give `Pair__str__i32`.
  const Type from = Type::named("Pair__p_B__p_A");
  const Type to = Type::named("Pair__i32__str");
  const std::pair<Type, Type> cases[] = {
      {from, to},
      {arr(from), arr(to)},
      {Type::optional(from), Type::optional(to)},
      {Type::map(Type::String, from), Type::map(Type::String, to)},
      {Type::task(from), Type::task(to)},
      {Type::channel(from), Type::channel(to)},
      {Type::fun({from}, from), Type::fun({to}, to)},
  };
  for (const auto& [written, expected] : cases) {
    EXPECT_EQ(substitute_instance_type(ctx.structs, written, b), expected) << written.display();
  }
}

TEST(BindGenericArg, BindsAndChecks) {
  CheckContext ctx;
  const Type t = Type::param("T");
  Bindings b;
  // The first argument seen for T fixes its binding. Later ones are only checked against it and
  // don't replace it.
  bind_generic_arg(ctx, t, Type::Int, b, Span{1, 2});
  bind_generic_arg(ctx, t, Type::Long, b, Span{3, 4});  // long fits int: silent
  EXPECT_TRUE(ctx.errors.empty());
  bind_generic_arg(ctx, t, Type::String, b, Span{5, 6});
  // The mismatch leaves the binding at Int, so one bad argument doesn't change what the following
  // ones are compared with.
  EXPECT_EQ(*b.find("T"), Type::Int);
  ASSERT_EQ(messages(ctx), std::vector<std::string>{"E0210: type mismatch: expected `int`, found `string`"});
  EXPECT_EQ(ctx.errors[0].span, (Span{5, 6}));
}

TEST(BindGenericArg, WalksOptionalsArraysAndResults) {
  CheckContext ctx;
  const Type t = Type::param("T");
  const Type e = Type::param("E");
  Bindings b;
  // A plain value is accepted where an optional is declared, so T binds to Int itself. When the
  // argument is optional too, as in the next case, one layer is removed from both sides.
  bind_generic_arg(ctx, Type::optional(t), Type::Int, b, {});
  EXPECT_EQ(*b.find("T"), Type::Int);

  Bindings b2;
  bind_generic_arg(ctx, Type::optional(t), Type::optional(Type::String), b2, {});
  EXPECT_EQ(*b2.find("T"), Type::String);

  Bindings b3;
  // Both halves of the result are walked, and the array inside the first is unwrapped on both
  // sides: `T[]` against `bool[]` gives T = bool.
  bind_generic_arg(ctx, Type::result(arr(t), e), Type::result(arr(Type::Bool), Type::String), b3, {});
  EXPECT_EQ(*b3.find("T"), Type::Bool);
  EXPECT_EQ(*b3.find("E"), Type::String);
  EXPECT_TRUE(ctx.errors.empty());

  Bindings b4;
  // The shapes differ, so nothing binds. The message shows the declared type with its parameter
  // still open, `T[]`.
  bind_generic_arg(ctx, arr(t), Type::String, b4, {});
  EXPECT_TRUE(b4.empty());
  EXPECT_EQ(messages(ctx), (std::vector<std::string>{"E0210: type mismatch: expected `T[]`, found `string`"}));
}

// Maps, function types, tasks and channels are looked into, so a lambda's
// parameter and result types bind what `fun(T): U` stands in place of.
TEST(BindGenericArg, WalksMapsFunctionsTasksAndChannels) {
  CheckContext ctx;
  const Type t = Type::param("T");
  const Type u = Type::param("U");
  Bindings b;
  bind_generic_arg(ctx, Type::map(Type::String, t), Type::map(Type::String, Type::Int), b, {});
  EXPECT_EQ(*b.find("T"), Type::Int);

  Bindings b2;
  bind_generic_arg(ctx, Type::fun({t}, u), Type::fun({Type::Long}, Type::Bool), b2, {});
  EXPECT_EQ(*b2.find("T"), Type::Long);
  EXPECT_EQ(*b2.find("U"), Type::Bool);

  Bindings b3;
  bind_generic_arg(ctx, arr(Type::task(t)), arr(Type::task(Type::String)), b3, {});
  bind_generic_arg(ctx, Type::channel(u), Type::channel(Type::Double), b3, {});
  EXPECT_EQ(*b3.find("T"), Type::String);
  EXPECT_EQ(*b3.find("U"), Type::Double);
  EXPECT_TRUE(ctx.errors.empty());

  // A bound parameter is checked against the next place it appears.
  Bindings b4;
  // T is bound to Int by the parameter type first, then the result type String is checked against
  // that binding. This order decides which type the message calls expected.
  bind_generic_arg(ctx, Type::fun({t}, t), Type::fun({Type::Int}, Type::String), b4, {});
  EXPECT_EQ(messages(ctx), (std::vector<std::string>{"E0210: type mismatch: expected `int`, found `string`"}));
}

TEST(BindStructTypeArgs, CountsAndBindings) {
  CheckContext ctx;
  add_struct(ctx, "Pair", {"A", "B"});
  add_struct(ctx, "Point", {});
  const StructInfo& pair = *ctx.structs.find("Pair");

  std::vector<TypeExpr> one;
  one.push_back(ty(TypeExprKind::I32));
  // Too few arguments still bind what they can: A gets Int and B stays unbound. The report counts
  // both sides and sits at the span passed in, not at an argument.
  Bindings b = bind_struct_type_args(ctx, "Pair", pair, one, Span{2, 9});
  EXPECT_EQ(b.size(), 1u);
  EXPECT_EQ(*b.find("A"), Type::Int);
  ASSERT_EQ(messages(ctx),
            std::vector<std::string>{"E0210: type mismatch: expected `Pair<2 args>`, found `1 type args`"});
  EXPECT_EQ(ctx.errors[0].span, (Span{2, 9}));

  std::vector<TypeExpr> three;
  three.push_back(ty(TypeExprKind::String));
  three.push_back(named_ty("User"));
  three.push_back(ty(TypeExprKind::Bool));
  // The third argument is surplus and is dropped, while A and B bind as usual. Errors aren't
  // cleared in this test, so the counts run 1, 2, 3.
  b = bind_struct_type_args(ctx, "Pair", pair, three, {});
  EXPECT_EQ(*b.find("A"), Type::String);
  EXPECT_EQ(*b.find("B"), Type::named("User"));
  EXPECT_EQ(ctx.errors.size(), 2u);

  b = bind_struct_type_args(ctx, "Pair", pair, {}, {});
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(ctx.errors.size(), 3u);

  b = bind_struct_type_args(ctx, "Point", *ctx.structs.find("Point"), three, {});
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(ctx.errors.size(), 3u) << "a plain struct takes type arguments silently";
}

// Cases compare the displayed text, and none of them may report an error. In the wrapped forms the
// children come in written order, with a function's result last.
TEST(ResolveType, Forms) {
  CheckContext ctx;
  add_struct(ctx, "Box", {"T"});
  add_struct(ctx, "Point", {});
  struct Case {
    TypeExpr te;
    const char* shown;
  };
  std::vector<Case> cases;
  cases.push_back({ty(TypeExprKind::I32), "int"});
  cases.push_back({ty(TypeExprKind::U8), "byte"});
  cases.push_back({ty(TypeExprKind::Any), "any"});
  cases.push_back({ty(TypeExprKind::Auto), "<unknown>"});
  cases.push_back({wrap_ty(TypeExprKind::Optional, {ty(TypeExprKind::String)}), "string?"});
  cases.push_back(
      {wrap_ty(TypeExprKind::Map, {ty(TypeExprKind::String), wrap_ty(TypeExprKind::Array, {ty(TypeExprKind::I32)})}),
       "map<string, int[]>"});
  cases.push_back({wrap_ty(TypeExprKind::Fun, {ty(TypeExprKind::I32), ty(TypeExprKind::Bool)}), "fun(int): bool"});
  cases.push_back(
      {wrap_ty(TypeExprKind::Result, {ty(TypeExprKind::I32), ty(TypeExprKind::String)}), "Result<int, string>"});
  cases.push_back({wrap_ty(TypeExprKind::Flux, {ty(TypeExprKind::F64)}), "flux double"});
  cases.push_back({wrap_ty(TypeExprKind::Ptr, {ty(TypeExprKind::Void)}), "ptr<void>"});
  cases.push_back({named_ty("Json"), "Json"});
  cases.push_back({named_ty("Process"), "Process"});
  cases.push_back({named_ty("Task"), "Task"});
  // Written with an empty argument list, `Task` falls back to int, whereas the bare name above
  // stays an ordinary named type.
  cases.push_back({generic_ty("Task", {}), "Task<int>"});
  // Only the first argument counts; the extra `bool` is dropped without a report.
  cases.push_back({generic_ty("Channel", {ty(TypeExprKind::String), ty(TypeExprKind::Bool)}), "Channel<string>"});
  cases.push_back({generic_ty("Json", {ty(TypeExprKind::I32)}), "Json"});
  cases.push_back({generic_ty("Box", {ty(TypeExprKind::I32)}), "Box__i32"});
  cases.push_back({generic_ty("Point", {ty(TypeExprKind::I32)}), "Point"});
  cases.push_back({generic_ty("Nope", {named_ty("Whatever")}), "Nope"});
  // The arguments of an unknown generic name are not resolved: no E0210 from Box here.
  cases.push_back({generic_ty("Nope", {generic_ty("Box", {})}), "Nope"});
  cases.push_back({named_ty("T"), "T"});
  for (const Case& c : cases) EXPECT_EQ(resolve_type(ctx, c.te).display(), c.shown);
  EXPECT_TRUE(ctx.errors.empty());
  // A named type and a type parameter both display as `T`, so the table above can't tell them
  // apart. These checks look at the kind.
  EXPECT_TRUE(resolve_type(ctx, named_ty("T")).is(Type::Named)) << "no type parameters in scope";
  EXPECT_TRUE(resolve_type(ctx, named_ty("Task")).is(Type::Named));

  // Once T is in scope the same name resolves to a parameter. Inside Box it is kept as `p_T`, the
  // form that substitution later replaces with the bound type.
  ctx.type_params = OrderedSet{"T"};
  EXPECT_EQ(resolve_type(ctx, named_ty("T")), Type::param("T"));
  EXPECT_EQ(resolve_type(ctx, generic_ty("Box", {named_ty("T")})), Type::named("Box__p_T"));

  // A generic struct written without arguments: E0210, every parameter <unknown>.
  EXPECT_EQ(resolve_type(ctx, generic_ty("Box", {}, Span{4, 8})), Type::named("Box__t"));
  ASSERT_EQ(ctx.errors.size(), 1u);
  EXPECT_EQ(ctx.errors[0].span, (Span{4, 8}));
}

TEST(ModelIntrinsics, TypesAndReports) {
  CheckContext ctx;
  const Type user = Type::named("User");
  std::vector<Type> targs = {user};
  std::vector<Expr> none;

  // An empty optional means the name isn't a model intrinsic at all. That differs from a returned
  // `<unknown>`, which means it is one but was used wrongly. The leading underscores are part of
  // the name.
  EXPECT_FALSE(check_model_intrinsic(ctx, "__nothing", targs, none, {}).has_value());
  EXPECT_FALSE(check_model_intrinsic(ctx, "table_of", targs, none, {}).has_value());

  struct Case {
    const char* name;
    const char* result;
  } results[] = {{"__table_of", "string"}, {"__columns_of", "string[]"}, {"__soft_deletes", "bool"}};
  for (const Case& c : results) {
    auto t = check_model_intrinsic(ctx, c.name, targs, none, {});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->display(), c.result);
  }
  EXPECT_TRUE(ctx.errors.empty());

  // A type argument that is not a struct is reported, and the result stands.
  std::vector<Type> ints = {Type::Int};
  EXPECT_EQ(check_model_intrinsic(ctx, "__table_of", ints, none, Span{1, 5})->display(), "string");
  ASSERT_EQ(messages(ctx), std::vector<std::string>{"E0210: type mismatch: expected `a struct`, found `int`"});
  ctx.errors.clear();

  std::vector<Type> two = {user, user};
  // With the wrong number of type arguments there is no single model to work on, so the result is
  // `<unknown>`. The message uses the same wording as for value arguments.
  EXPECT_EQ(check_model_intrinsic(ctx, "__table_of", two, none, {})->display(), "<unknown>");
  EXPECT_EQ(messages(ctx), std::vector<std::string>{"E0213: this function takes 1 argument(s) but 2 were supplied"});
  ctx.errors.clear();

  std::vector<Type> param = {Type::param("T")};
  EXPECT_EQ(check_model_intrinsic(ctx, "__table_of", param, none, {})->display(), "string");
  EXPECT_TRUE(ctx.errors.empty()) << "a generic parameter may stand for a struct";
}

TEST(ModelIntrinsics, ArgumentsAreCheckedAgainstTheTable) {
  CheckContext ctx;
  const Type user = Type::named("User");
  std::vector<Type> targs = {user};
  // The identifiers used as arguments below need declared types, because the intrinsic checks each
  // argument expression in this context.
  ctx.declare(Symbol{"row", Type::named("Row"), false, false});
  ctx.declare(Symbol{"u", user, false, false});

  std::vector<Expr> row_args;
  row_args.push_back(ident("row"));
  EXPECT_EQ(*check_model_intrinsic(ctx, "__row_to", targs, row_args, {}), user);
  EXPECT_TRUE(ctx.errors.empty());

  std::vector<Expr> one;
  one.push_back(ident("u", Span{7, 8}));
  // A wrong argument count is reported, yet the result type stays `void`, so code using the call
  // is still checked with the right type.
  EXPECT_EQ(check_model_intrinsic(ctx, "__set_key", targs, one, Span{0, 20})->display(), "void");
  EXPECT_EQ(messages(ctx), std::vector<std::string>{"E0213: this function takes 2 argument(s) but 1 were supplied"});
  ctx.errors.clear();

  std::vector<Expr> key_args;
  key_args.push_back(ident("u"));
  key_args.push_back(str_lit("k", Span{10, 13}));
  // The first argument matches the model type, so only the key is reported, at its own span 10-13
  // and not at the span of the call.
  check_model_intrinsic(ctx, "__set_key", targs, key_args, {});
  ASSERT_EQ(messages(ctx), std::vector<std::string>{"E0210: type mismatch: expected `long`, found `string`"});
  EXPECT_EQ(ctx.errors[0].span, (Span{10, 13}));
  ctx.errors.clear();

  std::vector<Expr> wrong;
  wrong.push_back(int_lit(3, Span{2, 3}));
  // The expected type comes from the type argument: with User as the model, `__to_map` wants a
  // User and gets an int. The result type doesn't depend on the argument being right.
  EXPECT_EQ(check_model_intrinsic(ctx, "__to_map", targs, wrong, {})->display(), "map<string, any>");
  EXPECT_EQ(messages(ctx), std::vector<std::string>{"E0210: type mismatch: expected `User`, found `int`"});
  ctx.errors.clear();

  std::vector<Expr> validate;
  validate.push_back(ident("u"));
  EXPECT_EQ(check_model_intrinsic(ctx, "__validate", targs, validate, {})->display(), "string[]");
  EXPECT_EQ(check_model_intrinsic(ctx, "__key_of", targs, validate, {})->display(), "long");
  EXPECT_TRUE(ctx.errors.empty());
}

}  // namespace
}  // namespace vevez
