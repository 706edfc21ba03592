/*
 * Feeds hand-built expression trees to check_expr and compares the returned type, and the errors
 * left behind, with the language's rules. Every test has one CheckContext in which errors pile up
 * from call to call, so an expected list covers all that was checked so far, in the order of the
 * calls. Names, functions and structs must be put in the context before the expression that refers
 * to them. Once a test enters a function, later expressions are checked as part of its body.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check_fixture.h"
#include "semantic/check_internal.h"

namespace vevez {
namespace {

using namespace tree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(CheckExpr, LiteralsAndNull) {
  CheckContext ctx;
  // 2147483647 is the largest 32-bit signed value; one more turns the literal into a long, so
  // these two lines hold both sides of the boundary.
  EXPECT_EQ(check_expr(ctx, int_lit(2147483647)), Type(Type::Int));
  EXPECT_EQ(check_expr(ctx, int_lit(2147483648)), Type(Type::Long));
  EXPECT_EQ(check_expr(ctx, float_lit(1.5)), Type(Type::Double));
  EXPECT_EQ(check_expr(ctx, bool_lit(true)), Type(Type::Bool));
  EXPECT_EQ(check_expr(ctx, str_lit("hi")), Type(Type::String));
  EXPECT_EQ(check_expr(ctx, char_lit(U'x')), Type(Type::Char));
  // A bare null gives <unknown> without an error, so an <unknown> result alone does not mean that
  // something was reported.
  EXPECT_EQ(check_expr(ctx, null_lit()), Type(Type::Unknown));
  EXPECT_THAT(ctx.errors, IsEmpty());
}

TEST(CheckExpr, IdentifiersResolveToSymbolsThenFunctions) {
  CheckContext ctx;
  local(ctx, "count", Type::Long);
  FunSig sig;
  sig.name = "twice";
  sig.origin = FunOrigin::Program;
  sig.type_params = {"T"};
  sig.params = {Type::param("T")};
  sig.ret = Type::param("T");
  ctx.functions.insert("twice", sig);

  EXPECT_EQ(check_expr(ctx, ident("count")), Type(Type::Long));
  EXPECT_TRUE(ctx.used_names.contains("count"));
  // A generic function has no one type to be a value of: refused at the name.
  EXPECT_EQ(check_expr(ctx, ident("twice", sp(1, 6))), Type::fun({Type::param("T")}, Type::param("T")));
  // The refused name is not marked as used, unlike `count` above, even though its full function
  // type was still returned.
  EXPECT_FALSE(ctx.used_names.contains("twice"));
  // ASSERT rather than EXPECT: on a shorter list the indexing below would read past the end.
  ASSERT_EQ(ctx.errors.size(), 1u);
  EXPECT_EQ(ctx.errors[0].format_with_code(),
            "E0284: `twice` cannot be used as a value: it is generic and a function value has one type; call it "
            "inside a lambda instead");
  EXPECT_EQ(ctx.errors[0].span, sp(1, 6));

  // An unknown name is reported once; what it feeds is not reported again.
  EXPECT_EQ(check_expr(ctx, ident("nope", sp(3, 7))), Type(Type::Unknown));
  ASSERT_EQ(ctx.errors.size(), 2u);
  EXPECT_EQ(ctx.errors[1].format_with_code(), "E0201: cannot find variable `nope` in this scope");
  EXPECT_EQ(ctx.errors[1].span, sp(3, 7));
}

TEST(CheckExpr, EnumPaths) {
  CheckContext ctx;
  EnumInfo color{"Color", {}};
  color.variants.insert("Red", std::nullopt);
  ctx.insert_enum(color);

  EXPECT_EQ(check_expr(ctx, enum_path("Color", "Red")), Type::named("Color"));
  // A path keeps the type of the enum it names even when the variant or the enum is missing. The
  // codes differ: a missing variant is an unknown variable, a missing enum an unknown type.
  EXPECT_EQ(check_expr(ctx, enum_path("Color", "Purple")), Type::named("Color"));
  EXPECT_EQ(check_expr(ctx, enum_path("Shade", "Dark")), Type::named("Shade"));
  EXPECT_THAT(messages(ctx), ElementsAre("E0201: cannot find variable `Color::Purple` in this scope",
                                         "E0202: cannot find type `Shade` in this scope"));
}

TEST(CheckExpr, ConditionalNeedsEqualBranchTypes) {
  CheckContext ctx;
  // 5000000000 does not fit an int, so the branches are int and long. The first branch gives the
  // result type and the second is held against it.
  Expr e = conditional(int_lit(1), int_lit(1), int_lit(5000000000), sp(0, 20));
  EXPECT_EQ(check_expr(ctx, e), Type(Type::Int));
  // A non-bool condition, then long into int although long is assignable to int.
  EXPECT_THAT(messages(ctx), ElementsAre("E0210: type mismatch: expected `bool`, found `int`",
                                         "E0210: type mismatch: expected `int`, found `long`"));
  // The branch mismatch is placed at the whole conditional, not at the branch that differs.
  EXPECT_EQ(ctx.errors[1].span, sp(0, 20));
}

TEST(CheckExpr, MatchExpressionTakesTheLastArm) {
  CheckContext ctx;
  std::vector<MatchArm> arms;
  // The first arm's body resolves only because its pattern binds `n`. The arms' types differ
  // without an error.
  arms.push_back(arm(name_pat("n"), ident("n")));
  arms.push_back(arm(wildcard(), str_lit("other"), bool_lit(true)));
  EXPECT_EQ(check_expr(ctx, match_expr(int_lit(3), std::move(arms))), Type(Type::String));
  // With no arms there is no last one to take, so the result is <unknown>, again in silence.
  EXPECT_EQ(check_expr(ctx, match_expr(int_lit(3), {})), Type(Type::Unknown));
  EXPECT_THAT(ctx.errors, IsEmpty());
  // The arm's binding went with its scope.
  EXPECT_EQ(ctx.lookup("n"), nullptr);
}

TEST(CheckExpr, ClosureTypesAndReturns) {
  CheckContext ctx;
  enter_function(ctx, "outer", Type::Long);

  // No written return type: a function returning void.
  Type t = check_expr(ctx, lambda({}, std::nullopt, block()));
  EXPECT_EQ(t, Type::fun({}, Type::Void));

  // An untyped parameter is open: usable in the body, <unknown> in the type.
  std::vector<LambdaParam> params;
  params.push_back(LambdaParam{"x", std::nullopt});
  params.push_back(LambdaParam{"y", ty(TypeExprKind::I32)});
  // The body returns a value although the closure's type ends up returning void; this draws no
  // error.
  t = check_expr(ctx, lambda(std::move(params), std::nullopt, block(ret(ident("x")))));
  EXPECT_EQ(t, Type::fun({Type::Unknown, Type::Int}, Type::Void));
  EXPECT_THAT(ctx.errors, IsEmpty());

  // Returns inside are checked against the closure's type, not the function's.
  t = check_expr(ctx, lambda({}, ty(TypeExprKind::I32), block(ret(str_lit("s")))));
  EXPECT_EQ(t, Type::fun({}, Type::Int));
  EXPECT_THAT(messages(ctx), ElementsAre("E0231: function `<lambda>`: expected return type `int`, found `string`"));
  // The closures must leave the context as they found it: `outer` is current again, and the two
  // scopes are the context's first one and the one enter_function pushed. The assertion guards the
  // dereference that follows.
  ASSERT_TRUE(ctx.current_function);
  EXPECT_EQ(ctx.current_function->name, "outer");
  EXPECT_EQ(ctx.scopes.size(), 2u);
  EXPECT_EQ(ctx.lookup("x"), nullptr);
}

TEST(CheckExpr, Await) {
  CheckContext ctx;
  // This helper opens a scope but sets no current function, so the next await still counts as
  // module level.
  local(ctx, "task", Type::task(Type::String));
  // At module level nothing is said.
  EXPECT_EQ(check_expr(ctx, await_expr(int_lit(1))), Type(Type::Int));
  enter_function(ctx, "sync_fn", Type::Void);
  // In a function that is not async, awaiting a task is accepted and unwraps it to string. Only
  // the await of a plain int is reported, as the span 4-9 shows, and the int passes through
  // unchanged.
  EXPECT_EQ(check_expr(ctx, await_expr(ident("task"))), Type(Type::String));
  EXPECT_EQ(check_expr(ctx, await_expr(int_lit(1), sp(4, 9))), Type(Type::Int));
  ctx.current_function->is_async = true;
  EXPECT_EQ(check_expr(ctx, await_expr(int_lit(1))), Type(Type::Int));
  EXPECT_THAT(messages(ctx), ElementsAre("E0250: `await` outside of an async function"));
  EXPECT_EQ(ctx.errors[0].span, sp(4, 9));
}

TEST(CheckExpr, SpawnRecordsTheBodyItRuns) {
  CheckContext ctx;
  enter_function(ctx, "main", Type::Void);
  FunSig run;
  run.name = "run";
  run.ret = Type::Void;
  // insert returns the stored StructInfo, so the method is added to the entry inside the context.
  ctx.structs.insert("Worker", StructInfo{}).methods.insert("run", run);
  local(ctx, "obj", Type::named("Worker"));
  local(ctx, "other", Type::named("NoStruct"));
  Type t = check_expr(ctx, spawn(call(ident("work")), sp(10, 22)));
  EXPECT_TRUE(t.is(Type::Task));
  // A struct's method is recorded under the name its body is checked with.
  check_expr(ctx, spawn(call(field(ident("obj"), "run")), sp(30, 44)));
  // `NoStruct` was never inserted as a struct, so this spawn leaves no record: three spawns give
  // two sites.
  check_expr(ctx, spawn(call(field(ident("other"), "run"))));
  ASSERT_EQ(ctx.spawn_sites.size(), 2u);
  EXPECT_EQ(ctx.spawn_sites[0].callee, "work");
  EXPECT_EQ(ctx.spawn_sites[0].caller, "main");
  EXPECT_EQ(ctx.spawn_sites[0].span, sp(10, 22));
  EXPECT_EQ(ctx.spawn_sites[1].callee, "Worker::run");
  EXPECT_EQ(ctx.spawn_sites[1].span, sp(30, 44));
}

TEST(CheckExpr, TryNeedsAResult) {
  CheckContext ctx;
  local(ctx, "r", Type::result(Type::Int, Type::String));
  EXPECT_EQ(check_expr(ctx, try_expr(ident("r"))), Type(Type::Int));
  // The operand is no Result, so there is nothing to unwrap and the try gives <unknown>; the
  // message shows both parts of the wanted Result as <unknown> too.
  EXPECT_EQ(check_expr(ctx, try_expr(int_lit(1))), Type(Type::Unknown));
  EXPECT_THAT(messages(ctx), ElementsAre("E0210: type mismatch: expected `Result<<unknown>, <unknown>>`, found `int`"));
}

TEST(CheckExpr, InterpolationPeekAndGenericCallAlone) {
  CheckContext ctx;
  std::vector<Expr> parts;
  parts.push_back(int_lit(1));
  parts.push_back(ident("missing"));
  EXPECT_EQ(check_expr(ctx, interp(std::move(parts))), Type(Type::String));
  EXPECT_EQ(check_expr(ctx, peek(float_lit(2))), Type(Type::Double));
  std::vector<TypeExpr> targs;
  targs.push_back(ty(TypeExprKind::I32));
  // A generic name outside a call gives <unknown> and no error, though nothing declares it. The
  // single E0201 below comes from `missing`, which did not stop the interpolation from being a
  // string.
  EXPECT_EQ(check_expr(ctx, generic("undefined_fn", std::move(targs))), Type(Type::Unknown));
  EXPECT_THAT(codes(ctx), ElementsAre("E0201"));
}

}  // namespace
}  // namespace vevez
