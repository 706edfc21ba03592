/*
 * Feeds single statements and match patterns to the checker and looks at what they leave in the
 * CheckContext. A test usually declares module names first, then enters a function, adds locals
 * and checks its statements, because a name lands in whichever scope is open at that moment. The
 * context carries everything from one statement to the next: scopes, errors, depth counters, flux
 * dependencies and notes on module variables. Besides the messages, several tests therefore check
 * that the counters are back at zero and that no scope was left open.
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

// The statements share one context and no scope is opened around them, so a name declared by one
// is visible to the next. The vector is owned here and is gone on return; whatever a test reads
// afterwards has to live in the context.
void check_all(CheckContext& ctx, std::vector<Stmt> stmts) {
  for (const Stmt& s : stmts) check_stmt(ctx, s);
}

TEST(CheckStmt, DeclarationsWithAndWithoutTypes) {
  CheckContext ctx;
  enter_function(ctx, "f", Type::Void);
  std::vector<Stmt> body;
  // A failed initialiser does not stop the declaration: `x` is still entered as an int, which the
  // lookup below relies on.
  body.push_back(var(ty(TypeExprKind::I32), "x", str_lit("hi"), sp(0, 14)));
  body.push_back(var(ty(TypeExprKind::Auto), "y", float_lit(1)));
  body.push_back(var(ty(TypeExprKind::Auto), "z"));
  body.push_back(var(ty(TypeExprKind::Auto), "w", null_lit()));
  // A local `auto` flux with no expression is reported twice, once for the missing type and once
  // for having nothing to derive from, and is still marked as flux.
  body.push_back(flux_var(ty(TypeExprKind::Auto), "g"));
  check_all(ctx, std::move(body));
  EXPECT_THAT(messages(ctx), ElementsAre("E0210: type mismatch: expected `int`, found `string`",
                                         "E0211: cannot infer type of `z`; give an explicit type or an initialiser",
                                         "E0211: cannot infer type of `w`; give an explicit type or an initialiser",
                                         "E0211: cannot infer type of `g`; give an explicit type or an initialiser",
                                         "E0271: `flux g` has nothing to derive from; give it an expression"));
  // The declared type wins over the initialiser's; auto takes the initialiser's.
  EXPECT_EQ(ctx.lookup("x")->ty, Type(Type::Int));
  EXPECT_EQ(ctx.lookup("y")->ty, Type(Type::Double));
  // A variable whose type could not be inferred is declared all the same, as unknown. Later uses
  // then find the name and do not add an E0201.
  EXPECT_EQ(ctx.lookup("z")->ty, Type(Type::Unknown));
  EXPECT_TRUE(ctx.lookup("g")->is_flux);
  // Locals are noted for the unused-name check, at the statement's span.
  ASSERT_NE(ctx.declared_locals.find("x"), nullptr);
  EXPECT_EQ(*ctx.declared_locals.find("x"), sp(0, 14));
}

TEST(CheckStmt, RedeclarationOnlyInTheSameScope) {
  CheckContext ctx;
  enter_function(ctx, "f", Type::Void);
  std::vector<Stmt> body;
  body.push_back(var(ty(TypeExprKind::I32), "x", int_lit(5)));
  // The inner block has a scope of its own, so this `x` shadows the outer one without a report.
  // The third `x` is back in the function's scope and collides with the first.
  body.push_back(plain_block(block(var(ty(TypeExprKind::I32), "x", int_lit(6)))));
  body.push_back(var(ty(TypeExprKind::I32), "x", int_lit(7), sp(30, 40)));
  check_all(ctx, std::move(body));
  EXPECT_THAT(messages(ctx), ElementsAre("E0203: name `x` is already defined in this scope"));
  // The report points at the repeated declaration, not at the one that was there first.
  EXPECT_EQ(ctx.errors[0].span, sp(30, 40));
}

TEST(CheckStmt, ReturnsAgainstTheCurrentFunction) {
  struct Case {
    Type ret;
    std::optional<Type> value;  // absent: a bare return
    // An empty string stands for no error.
    const char* error;
  };
  const Case cases[] = {
      // Narrowing is refused although long is assignable to int.
      {Type::Int, Type::Long, "E0231: function `f`: expected return type `int`, found `long`"},
      {Type::Long, Type::Int, ""},
      {Type::Uint, Type::Byte, ""},
      {Type::Int, std::nullopt, "E0231: function `f`: expected return type `int`, found `void`"},
      {Type::Void, std::nullopt, ""},
      {Type::String, Type::Unknown, ""},
      {Type::Void, Type::Int, "E0231: function `f`: expected return type `void`, found `int`"},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh context: a second `v` in the same scope would be reported as a
    // redefinition, and errors would pile up across cases.
    CheckContext ctx;
    enter_function(ctx, "f", c.ret);
    std::optional<Expr> value;
    if (c.value) {
      // Returning a local of the wanted type lets the table use types that have no literal, such
      // as unknown.
      local(ctx, "v", *c.value);
      value = ident("v");
    }
    check_stmt(ctx, ret(std::move(value)));
    std::vector<std::string> want;
    // Tests the first character, so only a non-empty text becomes an expected message. For a long
    // value in an int function `want` has one entry; for an int in a long function it stays empty.
    if (*c.error) want.push_back(c.error);
    EXPECT_EQ(messages(ctx), want) << c.ret.display();
  }

  // Outside any function a return is not looked at, its value neither.
  CheckContext ctx;
  // No function was entered in this context. The name `nothing` is not declared either, so the
  // lack of an E0201 shows that the value was skipped.
  check_stmt(ctx, ret(ident("nothing")));
  EXPECT_THAT(ctx.errors, IsEmpty());
}

TEST(CheckStmt, ConditionsAndLoopsNeedBools) {
  CheckContext ctx;
  enter_function(ctx, "f", Type::Void);
  std::vector<Stmt> body;
  body.push_back(if_stmt(int_lit(1, sp(4, 5)), block(), block()));
  // The bad condition does not keep the body from being checked as a loop body, so the `break` in
  // it is accepted.
  body.push_back(while_stmt(str_lit("s"), block(brk())));
  // This loop is the correct one and adds no error: `i` is visible in the condition, the step and
  // the body, and `continue` is allowed.
  body.push_back(c_for(var(ty(TypeExprKind::I32), "i", int_lit(0)), binary(BinOp::Lt, ident("i"), int_lit(3)),
                       post_inc(ident("i")), block(cont())));
  // The body's scope is gone by the time the condition is checked.
  body.push_back(
      do_while(block(var(ty(TypeExprKind::I32), "y", int_lit(1))), binary(BinOp::Gt, ident("y"), int_lit(0))));
  check_all(ctx, std::move(body));
  EXPECT_THAT(messages(ctx), ElementsAre("E0210: type mismatch: expected `bool`, found `int`",
                                         "E0210: type mismatch: expected `bool`, found `string`",
                                         "E0201: cannot find variable `y` in this scope"));
  EXPECT_EQ(ctx.errors[0].span, sp(4, 5));
  // The `break` and `continue` checks depend on this counter, so each loop has to undo its own
  // increment, also when its condition was wrong.
  EXPECT_EQ(ctx.loop_depth, 0u);
  // A scope left open by one of the loops would make this number larger.
  EXPECT_EQ(ctx.scopes.size(), 2u);
}

TEST(CheckStmt, BreakContinueAndReturnInsideWatches) {
  CheckContext ctx;
  enter_function(ctx, "f", Type::Int);
  std::vector<Stmt> body;
  // Here neither a loop nor a watch is around the statement, so the plain outside-of-a-loop errors
  // apply.
  body.push_back(brk());
  body.push_back(cont());
  // Inside a watch inside a loop: E0273 and nothing else.
  body.push_back(while_stmt(bool_lit(true), block(watch({}, block(brk(), cont(), ret(str_lit("s")))))));
  // The misplaced `cleanup` is reported and its block is checked anyway, so one statement yields
  // two errors.
  body.push_back(cleanup(block(var(ty(TypeExprKind::I32), "c", str_lit("x")))));
  check_all(ctx, std::move(body));
  EXPECT_THAT(messages(ctx),
              ElementsAre("E0240: `break` outside of a loop", "E0241: `continue` outside of a loop",
                          "E0273: `break` inside a watch body: the body runs wherever a write invalidates it",
                          "E0273: `continue` inside a watch body: the body runs wherever a write invalidates it",
                          "E0273: `return` inside a watch body: the body runs wherever a write invalidates it",
                          "E0274: `cleanup` outside a watch body: there is nothing for it to run before",
                          // the cleanup block is still checked
                          "E0210: type mismatch: expected `int`, found `string`"));
  EXPECT_EQ(ctx.watch_depth, 0u);
}

TEST(CheckStmt, ForInIterables) {
  CheckContext ctx;
  enter_function(ctx, "f", Type::Void);
  local(ctx, "names", Type::array(Type::String));
  local(ctx, "m", Type::map(Type::String, Type::Int));
  std::vector<Stmt> body;
  // An int can be iterated, and the loop variable's written type is not compared with it: a string
  // over 10 gives no error.
  body.push_back(for_in(ty(TypeExprKind::String), "s", int_lit(10), block()));
  body.push_back(for_in(ty(TypeExprKind::String), "s", ident("names"), block()));
  // For an array the element type has to fit the written one. The elements of `names` are strings
  // and `x` is an int, and the error is placed on the iterable at 8 to 13.
  body.push_back(for_in(ty(TypeExprKind::I32), "x", ident("names", sp(8, 13)), block()));
  // The loop variable never takes the iterable's type.
  body.push_back(
      for_in(ty(TypeExprKind::Auto), "x", ident("m"), block(var(ty(TypeExprKind::String), "t", ident("x")), brk())));
  check_all(ctx, std::move(body));
  EXPECT_THAT(messages(ctx), ElementsAre("E0210: type mismatch: expected `int`, found `string`",
                                         "E0210: type mismatch: expected `<unknown>[]`, found `map<string, int>`"));
  EXPECT_EQ(ctx.errors[0].span, sp(8, 13));
  EXPECT_EQ(ctx.loop_depth, 0u);
}

TEST(CheckStmt, ParallelForReportsModuleStateOncePerBody) {
  CheckContext ctx;
  // Declared before the function is entered, so both names land in the outer scope. `total` is
  // listed as mutable while `limit` is constant and is not, which is why reading `limit` in a
  // parallel body goes unreported.
  ctx.declare(Symbol{"total", Type::Int, false, false});
  ctx.declare(Symbol{"limit", Type::Int, true, false});
  ctx.module_vars.insert("total");
  ctx.module_vars.insert("limit");
  ctx.mutable_vars.insert("total");
  enter_function(ctx, "f", Type::Void);
  local(ctx, "xs", Type::array(Type::Int));

  // Reads and steps only: writes would also be E0251, which is not the point here.
  auto loop_body = [] {
    return block(expr_stmt(post_inc(ident("total", sp(20, 25)))),
                 expr_stmt(binary(BinOp::Add, ident("total"), ident("i"))),
                 expr_stmt(binary(BinOp::Add, ident("limit"), int_lit(1))));
  };
  std::vector<Stmt> body;
  // The body touches `total` twice but is reported once, at the first use. The second loop is
  // reported again, so the memory of what was already reported lasts for one body only.
  body.push_back(for_in(ty(TypeExprKind::I32), "i", ident("xs"), loop_body(), /*parallel=*/true));
  body.push_back(for_in(ty(TypeExprKind::I32), "i", ident("xs"), loop_body(), /*parallel=*/true));
  // Outside a parallel body the use feeds module_touches instead.
  body.push_back(expr_stmt(ident("total")));
  check_all(ctx, std::move(body));
  const char* e0252 =
      "E0252: the body of `parallel for` runs on another thread and touches the module variable `total`; only the "
      "main thread may read or write module state -- send the result back through the task or a channel";
  EXPECT_THAT(messages(ctx), ElementsAre(e0252, e0252));
  EXPECT_EQ(ctx.errors[0].span, sp(20, 25));
  EXPECT_EQ(ctx.parallel_depth, 0u);
  // The touches are kept per function name. `f` lists `total` once, from the use after the loops,
  // and `limit` does not appear because it is not mutable.
  ASSERT_NE(ctx.module_touches.find("f"), nullptr);
  EXPECT_THAT(*ctx.module_touches.find("f"), ElementsAre("total"));
}

TEST(CheckStmt, ModuleUseIsNotCountedThroughAShadowingLocal) {
  CheckContext ctx;
  ctx.declare(Symbol{"count", Type::Int, false, false});
  ctx.mutable_vars.insert("count");
  enter_function(ctx, "worker", Type::Void);
  // From here on `count` means the local one. The name is still in mutable_vars, so the assignment
  // would be noted for `worker` if the check went by name alone and not by the scope the name is
  // found in.
  check_stmt(ctx, var(ty(TypeExprKind::I32), "count", int_lit(0)));
  check_stmt(ctx, expr_stmt(assign(ident("count"), int_lit(1))));
  EXPECT_EQ(ctx.module_touches.find("worker"), nullptr);

  // At module level (no function) nothing is noted either.
  CheckContext top;
  top.declare(Symbol{"count", Type::Int, false, false});
  top.mutable_vars.insert("count");
  // Called directly, since no function was entered and there is no name under which a touch could
  // be filed.
  record_module_use(top, "count", {});
  EXPECT_TRUE(top.module_touches.empty());
}

TEST(CheckStmt, TryCatchAndBlocksScopeTheirNames) {
  CheckContext ctx;
  enter_function(ctx, "f", Type::Void);
  TryStmt t;
  t.body = block(var(ty(TypeExprKind::I32), "a", int_lit(1)));
  // The caught value has the type written in the clause. `e` is a string, so using it to
  // initialise the int `n` gives the first expected error.
  t.catches.push_back(CatchClause{ty(TypeExprKind::String), "e", block(var(ty(TypeExprKind::I32), "n", ident("e")))});
  // The finally block does not see names from the try body, because each part has its own scope.
  t.finally_block = block(expr_stmt(ident("a")));
  std::vector<Stmt> body;
  body.push_back(Stmt{std::move(t), {}});
  // The allocation raises no error inside the unsafe block, and the depth must be back at zero
  // afterwards so that later code does not count as unsafe.
  body.push_back(unsafe(block(expr_stmt(alloc(ty(TypeExprKind::I32), int_lit(2))))));
  body.push_back(batch(block(var(ty(TypeExprKind::I32), "b", int_lit(1)))));
  body.push_back(expr_stmt(ident("b")));
  check_all(ctx, std::move(body));
  EXPECT_THAT(messages(ctx), ElementsAre("E0210: type mismatch: expected `int`, found `string`",
                                         "E0201: cannot find variable `a` in this scope",
                                         "E0201: cannot find variable `b` in this scope"));
  EXPECT_EQ(ctx.unsafe_depth, 0u);
}

TEST(CheckMatchPattern, BindingsByPatternKind) {
  CheckContext ctx;
  EnumInfo shape{"Shape", {}};
  shape.variants.insert("Circle", Type::Double);
  shape.variants.insert("Dot", std::nullopt);
  // The order of insertion matters: both enums have a `Circle`, and the case without a named
  // scrutinee expects the payload of the one inserted first.
  ctx.insert_enum(shape);
  EnumInfo other{"Other", {}};
  other.variants.insert("Circle", Type::String);
  ctx.insert_enum(other);

  struct Case {
    Type scrutinee;
    Pattern pattern;
    Type bound;  // the binding "v"
  };
  std::vector<Case> cases;
  // For a result, `Ok` binds the first type and `Err` the second, so the two types differ here to
  // catch a swap.
  cases.push_back({Type::result(Type::Int, Type::Char), variant_pat("Ok", "v"), Type::Int});
  cases.push_back({Type::result(Type::Int, Type::Char), variant_pat("Err", "v"), Type::Char});
  // On a scrutinee that is not a result there is no type to take: `Ok` binds unknown, while `Err`
  // falls back to string.
  cases.push_back({Type::Int, variant_pat("Ok", "v"), Type::Unknown});
  cases.push_back({Type::Int, variant_pat("Err", "v"), Type::String});
  cases.push_back({Type::named("Shape"), variant_pat("Circle", "v"), Type::Double});
  cases.push_back({Type::named("Other"), variant_pat("Circle", "v"), Type::String});
  // `Dot` is found but has no payload, so its binding is unknown and no error is raised.
  cases.push_back({Type::named("Shape"), variant_pat("Dot", "v"), Type::Unknown});
  // A named scrutinee that matches no enum does not fall back to other enums, although two of them
  // have a `Circle`.
  cases.push_back({Type::named("Nope"), variant_pat("Circle", "v"), Type::Unknown});
  // Without a named scrutinee the first enum with the variant decides.
  cases.push_back({Type::Unknown, variant_pat("Circle", "v"), Type::Double});
  // The dotted name is not split into enum and variant here, so the binding stays unknown where
  // plain `Circle` gave a double.
  cases.push_back({Type::Unknown, variant_pat("Shape.Circle", "v"), Type::Unknown});
  // A plain name binds the whole scrutinee with its own type, whereas a typed pattern binds the
  // type that was written.
  cases.push_back({Type::Long, name_pat("v"), Type::Long});
  cases.push_back({Type::Any, typed_pat(ty(TypeExprKind::I32), "v"), Type::Int});
  for (Case& c : cases) {
    MatchArm a = arm(std::move(c.pattern), int_lit(0));
    // A scope for each case keeps the bindings apart: every case binds `v`, and lookup must find
    // the one just made.
    ctx.push_scope();
    check_match_pattern(ctx, a, c.scrutinee, {});
    const Symbol* v = ctx.lookup("v");
    ASSERT_NE(v, nullptr) << c.scrutinee.display();
    EXPECT_EQ(v->ty, c.bound) << c.scrutinee.display();
    // Pattern bindings are constants, so assigning to one in an arm is an error.
    EXPECT_TRUE(v->is_const);
    ctx.pop_scope();
  }
  EXPECT_THAT(ctx.errors, IsEmpty());

  // "_" and wildcards bind nothing.
  ctx.push_scope();
  check_match_pattern(ctx, arm(name_pat("_"), int_lit(0)), Type::Int, {});
  check_match_pattern(ctx, arm(wildcard(), int_lit(0)), Type::Int, {});
  // Looks at the innermost scope itself, because a lookup of some name could not show that nothing
  // at all was added.
  EXPECT_TRUE(ctx.scopes.back().empty());
  ctx.pop_scope();
}

TEST(CheckMatchPattern, TypedArmsNeedAnAnyScrutinee) {
  CheckContext ctx;
  ctx.push_scope();
  // The last argument is the span of the arm's body, and the mismatch is reported there because
  // the scrutinee is an int and not `any`.
  check_match_pattern(ctx, arm(typed_pat(ty(TypeExprKind::I32), "n"), int_lit(0)), Type::Int, sp(10, 20));
  check_match_pattern(
      ctx, arm(typed_pat(wrap_ty(TypeExprKind::Array, {ty(TypeExprKind::String, sp(1, 7))}), "xs"), int_lit(0)),
      Type::Any, sp(10, 20));
  // An array of U8 is accepted against `any`, unlike the string array before it, so being an array
  // is not what gets a typed pattern refused.
  check_match_pattern(ctx, arm(typed_pat(wrap_ty(TypeExprKind::Array, {ty(TypeExprKind::U8)}), "bs"), int_lit(0)),
                      Type::Any, {});
  // `any` as the written type is refused in its turn. The unknown scrutinee adds no error of its
  // own, and the pattern has no name to bind.
  check_match_pattern(ctx, arm(typed_pat(ty(TypeExprKind::Any), std::nullopt), int_lit(0)), Type::Unknown, {});
  EXPECT_THAT(messages(ctx), ElementsAre("E0210: type mismatch: expected `any`, found `int`",
                                         "E0210: type mismatch: expected `any`, found `string[]`",
                                         "E0210: type mismatch: expected `any`, found `any`"));
  EXPECT_EQ(ctx.errors[0].span, sp(10, 20));  // the arm body
  // The binding takes the written type even after a report.
  EXPECT_EQ(ctx.lookup("n")->ty, Type(Type::Int));
}

TEST(CheckStmt, MatchArmsBindConstantsInTheirOwnScope) {
  CheckContext ctx;
  enter_function(ctx, "f", Type::Void);
  std::vector<MatchArm> arms;
  // The guard `v > 0` passes, which shows that the binding exists before the guard is checked. The
  // body then assigns to `v` and gets E0220.
  arms.push_back(arm(name_pat("v"), assign(ident("v"), int_lit(2)), binary(BinOp::Gt, ident("v"), int_lit(0))));
  // The guard is an int, so it is reported first and the body second: guards are checked before
  // bodies. `v` is unknown here because the first arm's scope has been closed.
  arms.push_back(arm(wildcard(), ident("v"), int_lit(1)));
  check_stmt(ctx, match_stmt(int_lit(1), std::move(arms)));
  EXPECT_THAT(messages(ctx),
              ElementsAre("E0220: cannot assign to constant `v`", "E0210: type mismatch: expected `bool`, found `int`",
                          "E0201: cannot find variable `v` in this scope"));
}

}  // namespace
}  // namespace vevez

namespace vevez {
namespace {

using namespace tree;
using ::testing::ElementsAre;

TEST(CheckStmt, FluxDeclarationsRecordTheirSourcesAndCycles) {
  CheckContext ctx;
  enter_function(ctx, "f", Type::Void);
  // a derives from b before b exists; b from a closes the circle at b.
  check_stmt(ctx, flux_var(ty(TypeExprKind::I32), "a", ident("b")));
  check_stmt(ctx, flux_var(ty(TypeExprKind::I32), "b", ident("a"), sp(20, 30)));
  EXPECT_THAT(messages(ctx), ElementsAre("E0201: cannot find variable `b` in this scope",
                                         "E0270: these flux values depend on each other in a circle: b \xE2\x86\x92 "
                                         "a \xE2\x86\x92 b"));
  // The circle is reported at the declaration that completes it, and its path starts and ends with
  // that name.
  EXPECT_EQ(ctx.errors[1].span, sp(20, 30));
  EXPECT_THAT(*ctx.flux_deps.find("a"), ElementsAre("b"));
}

TEST(CheckStmt, ParallelForWritesOutsideTheLoop) {
  CheckContext ctx;
  enter_function(ctx, "f", Type::Void);
  local(ctx, "xs", Type::array(Type::Int));
  local(ctx, "total", Type::Int);
  local(ctx, "count", Type::Int);
  // Reading `total` on the right side is no offence; only the assignment is, and each one is
  // reported at its own span. These are locals of the function, so the error for module variables
  // does not come up.
  StmtBlock body = block(expr_stmt(assign(ident("total"), binary(BinOp::Add, ident("total"), ident("i")), sp(10, 30))),
                         expr_stmt(assign(ident("count"), binary(BinOp::Add, ident("count"), int_lit(1)), sp(31, 50))),
                         // the loop variable and what the body declares are its own
                         var(ty(TypeExprKind::I32), "t", int_lit(0)), expr_stmt(assign(ident("t"), ident("i"))),
                         expr_stmt(assign(ident("i"), int_lit(0))));
  // The last three statements of the body add no error: `t` is declared inside the loop and `i`
  // belongs to it, so writing to them stays within one iteration.
  check_stmt(ctx, for_in(ty(TypeExprKind::I32), "i", ident("xs"), std::move(body), /*parallel=*/true));
  EXPECT_THAT(messages(ctx), ElementsAre("E0251: `parallel for` writes to `total`, which lives outside the loop",
                                         "E0251: `parallel for` writes to `count`, which lives outside the loop"));
  EXPECT_EQ(ctx.errors[0].span, sp(10, 30));
  EXPECT_EQ(ctx.errors[1].span, sp(31, 50));
}

TEST(CheckStmt, WatchInsideABodyMustNotWatchModuleVariables) {
  CheckContext ctx;
  ctx.declare(Symbol{"limit", Type::Int, true, false});
  // Membership in module_vars is what counts for this error. `limit` is not in mutable_vars, and a
  // use of it in a parallel loop would pass.
  ctx.module_vars.insert("limit");
  enter_function(ctx, "f", Type::Void);
  local(ctx, "x", Type::Int);
  std::vector<Expr> deps;
  deps.push_back(ident("x"));
  // `limit` appears twice inside one expression, so the search has to go into operands and must
  // still report the name once. The local `x` before it may be watched.
  deps.push_back(binary(BinOp::Add, ident("limit"), ident("limit")));
  check_stmt(ctx, watch(std::move(deps), block(), sp(5, 9)));
  // A const module variable is reported as well, once per watch.
  EXPECT_THAT(messages(ctx),
              ElementsAre("E0276: this watch is inside a function but watches `limit`, which is module-level: it "
                          "would miss every write from anywhere else. Move the watch to module level."));
  // The span is that of the whole watch, not of the name inside its dependency list.
  EXPECT_EQ(ctx.errors[0].span, sp(5, 9));
}

}  // namespace
}  // namespace vevez
