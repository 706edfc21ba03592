/*
 * Tests the checks that run over facts gathered from a whole module: who calls whom, what is
 * spawned, which module variables a function touches, and which values depend on which. Most tests
 * write those tables into the context by hand and then run one analysis, so they show what it does
 * with given facts; a few run the checker first to show that it records them in the expected form.
 * The watch tests pass statement trees instead and look for writes to watched names. Expected
 * lines end in `@start-end`, the span of the error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check_fixture.h"

namespace vevez {
namespace {

using namespace tree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kTail =
    "; only the main thread may read or write module state -- send the result back through the task or a channel";

// The helpers fill the three tables that the reachability check reads. No function bodies exist
// here, so a function is known only by the names used as keys, which have to match across the
// tables.
struct ThreadTest : CheckFixture, ::testing::Test {
  void spawn_of(std::string callee, Span span) {
    ctx.spawn_sites.push_back(SpawnSite{std::move(callee), "main", span});
  }
  void calls(std::string caller, std::vector<std::string> callees) {
    ctx.call_graph.insert(std::move(caller), callees);
  }
  void touches(std::string fn, std::vector<std::string> vars) { ctx.module_touches.insert(std::move(fn), vars); }
};

// The worker touches two variables, but only the first in its list is named: one spawn gives one
// error.
TEST_F(ThreadTest, DirectTouchIsReportedAtTheSpawn) {
  spawn_of("worker", {40, 60});
  touches("worker", {"count", "total"});
  check_thread_reachability(ctx);
  EXPECT_THAT(errors(), ElementsAre("E0252: `worker` runs on another thread and touches the module variable `count`" +
                                    kTail + " @40-60"));
}

// The quoted path leaves out the spawned function and ends with the one that touches the variable.
// The escaped bytes are the UTF-8 form of the arrow between the names.
TEST_F(ThreadTest, ReachedThroughACallChain) {
  spawn_of("worker", {1, 2});
  calls("worker", {"step"});
  calls("step", {"bump"});
  touches("bump", {"count"});
  check_thread_reachability(ctx);
  EXPECT_THAT(errors(), ElementsAre("E0252: `worker` runs on another thread and reaches the module variable `count` "
                                    "through `step \xE2\x86\x92 bump`" +
                                    kTail + " @1-2"));
}

// The function called from the loop body is where the walk starts, so its own touch counts as
// direct and no path is shown.
TEST_F(ThreadTest, ParallelForCallsNameTheCallee) {
  ctx.parallel_calls.push_back(ParallelCall{"bump", "main", {5, 9}});
  touches("bump", {"count"});
  check_thread_reachability(ctx);
  EXPECT_THAT(errors(), ElementsAre("E0252: the body of `parallel for`, calling `bump`, runs on another thread and "
                                    "touches the module variable `count`" +
                                    kTail + " @5-9"));
}

// `near` is one call away and `deep` two. A depth-first walk would enter `far` first and report
// `x`; going level by level finds `y`. The walk stops there, hence the single error.
TEST_F(ThreadTest, BreadthFirstFindsTheNearestToucher) {
  spawn_of("worker", {});
  calls("worker", {"far", "near"});
  calls("far", {"deep"});
  touches("deep", {"x"});
  touches("near", {"y"});
  check_thread_reachability(ctx);
  ASSERT_EQ(ctx.errors.size(), 1u);
  const auto& e = ctx.errors[0].kind.as<SemanticErrorKind::ModuleStateFromThread>();
  EXPECT_EQ(e.variable, "y");
  EXPECT_EQ(e.through, "near");
}

// The path is the one through the first caller that the walk met.
TEST_F(ThreadTest, PathGoesThroughTheFirstCallerMet) {
  // Both `a` and `b` call `c`, and `a` is met first, so `c` is remembered as reached from `a`.
  // `idle` and `idle2` are visited along the way but don't lead to the touch, so they must not
  // show up in the path.
  spawn_of("worker", {});
  calls("worker", {"idle", "a", "b"});
  calls("idle", {"idle2"});
  calls("a", {"c"});
  calls("b", {"c"});
  touches("c", {"x"});
  check_thread_reachability(ctx);
  ASSERT_EQ(ctx.errors.size(), 1u);
  EXPECT_EQ(ctx.errors[0].kind.as<SemanticErrorKind::ModuleStateFromThread>().through, "a \xE2\x86\x92 c");
}

// A function already met must not be queued again, or `ping` and `pong` would keep the walk going
// forever.
TEST_F(ThreadTest, CyclesEndAndCleanWorkersReportNothing) {
  spawn_of("self_caller", {});
  spawn_of("ping", {});
  calls("self_caller", {"self_caller"});
  calls("ping", {"pong"});
  calls("pong", {"ping"});
  touches("idle", {});  // an empty list is no touch
  spawn_of("idle", {});
  check_thread_reachability(ctx);
  EXPECT_THAT(errors(), IsEmpty());
}

// Results aren't merged by function: the same worker started in three places gives three errors,
// each at its own span. Spawns are reported before `parallel for` calls.
TEST_F(ThreadTest, EverySpawnReportsOnItsOwn) {
  spawn_of("worker", {1, 2});
  spawn_of("worker", {3, 4});
  ctx.parallel_calls.push_back(ParallelCall{"worker", "", {5, 6}});
  touches("worker", {"count"});
  check_thread_reachability(ctx);
  ASSERT_EQ(ctx.errors.size(), 3u);
  EXPECT_EQ(ctx.errors[0].span, (Span{1, 2}));
  EXPECT_EQ(ctx.errors[1].span, (Span{3, 4}));
  EXPECT_EQ(ctx.errors[2].span, (Span{5, 6}));
  EXPECT_EQ(ctx.errors[2].kind.as<SemanticErrorKind::ModuleStateFromThread>().subject,
            "the body of `parallel for`, calling `worker`,");
}

// The walk as the checker feeds it: spawns of methods and generic functions,
// and methods called from a spawned function, are followed into their bodies.
TEST_F(ThreadTest, SpawnedMethodsAreFollowed) {
  FunSig bump;
  bump.name = "bump";
  bump.ret = Type::Void;
  add_struct("Counter").methods.insert("bump", bump);
  // Methods are keyed as `Type::method`. The checker has to record the spawn and the call below
  // under this same key, or the walk won't find the touch.
  touches("Counter::bump", {"total"});
  local("c", Type::named("Counter"));
  add_function("worker", {}, Type::Void);
  in_function("main");

  check(spawn(call(field(ident("c"), "bump"), {}), {10, 25}));
  // worker calls c.bump() on a counter of its own.
  in_function("worker");
  check(call(field(ident("c"), "bump"), {}));
  in_function("main");
  check(spawn(call(ident("worker"), {}), {30, 45}));
  // Runs last, because it reads the finished call graph and list of spawns.
  check_thread_reachability(ctx);
  EXPECT_THAT(errors(),
              ElementsAre("E0252: `Counter::bump` runs on another thread and touches the module variable `total`" +
                              kTail + " @10-25",
                          "E0252: `worker` runs on another thread and reaches the module variable `total` through "
                          "`Counter::bump`" +
                              kTail + " @30-45"));
}

// Touches are stored under the plain name `work`, so a spawn of `work<int>` has to be recorded
// under that name too, without its type arguments. The count of one also shows that checking the
// call added no error.
TEST_F(ThreadTest, SpawnedGenericCallsAreFollowed) {
  add_function("work", {Type::param("T")}, Type::Void, kAllRequired, {"T"});
  touches("work", {"count"});
  in_function("main");
  check(spawn(call(generic("work", {ty(TypeExprKind::I32)}), exprs(int_lit(1))), {2, 20}));
  check_thread_reachability(ctx);
  ASSERT_EQ(ctx.errors.size(), 1u);
  EXPECT_EQ(ctx.errors[0].span, (Span{2, 20}));
}

// Each check asks only whether the given name leads back to itself, so a circle of two is reported
// once from each side, with the path starting and ending at the name asked about. `c` depends on
// `price`, which leads nowhere, and stays silent.
TEST(CycleChecks, FluxCyclesFromEachMember) {
  CheckContext ctx;
  ctx.flux_deps.insert("a", {"b", "price"});
  ctx.flux_deps.insert("b", {"a"});
  ctx.flux_deps.insert("c", {"price"});
  check_flux_cycle(ctx, "a", {1, 2});
  check_flux_cycle(ctx, "b", {3, 4});
  check_flux_cycle(ctx, "c", {5, 6});
  EXPECT_THAT(
      error_lines(ctx),
      ElementsAre("E0270: these flux values depend on each other in a circle: a \xE2\x86\x92 b \xE2\x86\x92 a @1-2",
                  "E0270: these flux values depend on each other in a circle: b \xE2\x86\x92 a \xE2\x86\x92 b @3-4"));
}

// Only names in module_vars count as steps of a circle. `helper`, `x`, `y` and `f` aren't in it,
// and `uninitialised` has no entry in either table; none of them may cause a report.
TEST(CycleChecks, InitCyclesCountOnlyModuleVariables) {
  CheckContext ctx;
  for (const char* v : {"a", "b", "solo", "lonely", "self"}) ctx.module_vars.insert(v);
  ctx.init_deps.insert("a", {"helper", "b"});
  ctx.init_deps.insert("b", {"a"});
  // solo reaches itself only through a function's name: no cycle of values.
  ctx.init_deps.insert("solo", {"f"});
  ctx.init_deps.insert("f", {"solo"});
  ctx.init_deps.insert("lonely", {"x", "y"});
  ctx.init_deps.insert("self", {"self"});
  for (const char* v : {"a", "b", "solo", "lonely", "self", "uninitialised"}) check_init_cycle(ctx, v, {});
  const std::string head = "E0277: these module-level values are initialised from each other in a circle: ";
  EXPECT_THAT(error_lines(ctx),
              ElementsAre(head + "a \xE2\x86\x92 b \xE2\x86\x92 a @0-0", head + "b \xE2\x86\x92 a \xE2\x86\x92 b @0-0",
                          head + "self \xE2\x86\x92 self @0-0"));
}

TEST(CycleChecks, InitCycleMembersAreTheVariablesTheCheckReports) {
  CheckContext ctx;
  for (const char* v : {"a", "b", "solo", "lonely", "self", "c1", "c2", "c3", "tail"}) ctx.module_vars.insert(v);
  ctx.init_deps.insert("a", {"helper", "b"});
  ctx.init_deps.insert("b", {"a"});
  ctx.init_deps.insert("solo", {"f"});
  ctx.init_deps.insert("f", {"solo"});
  ctx.init_deps.insert("lonely", {"x", "y"});
  ctx.init_deps.insert("self", {"self"});
  // A three-cycle, and a variable that reaches it without being on it.
  ctx.init_deps.insert("tail", {"c1"});
  ctx.init_deps.insert("c1", {"c2"});
  ctx.init_deps.insert("c2", {"c3", "lonely"});
  ctx.init_deps.insert("c3", {"c1"});
  const OrderedSet members = init_cycle_members(ctx);
  // Two separate computations have to agree: the set of members, worked out once, and the check
  // asked name by name. `tail` is the telling case, since it reaches a circle that never leads
  // back to it.
  for (const char* v : {"a", "b", "solo", "f", "lonely", "self", "tail", "c1", "c2", "c3", "uninitialised"}) {
    // Cleared in each round, so that an empty list speaks for this name only.
    ctx.errors.clear();
    check_init_cycle(ctx, v, {});
    EXPECT_EQ(members.contains(v), !ctx.errors.empty()) << v;
  }
  // The six are `a`, `b`, `self`, `c1`, `c2` and `c3`. The size also catches a member that the
  // loop above doesn't ask about.
  EXPECT_EQ(members.size(), 6u);
}

struct WatchTest : CheckFixture, ::testing::Test {
  // Clears old errors first, so one test can call it repeatedly and see only the latest result.
  // The span is fixed, which is why the expected lines end in `@7-8`.
  std::vector<std::string> check_watch(std::vector<Expr> watched, std::vector<Stmt> body) {
    ctx.errors.clear();
    check_watch_self_write(ctx, watched, body, {7, 8});
    return errors();
  }
};

TEST_F(WatchTest, WritesOfWatchedNames) {
  const std::string price =
      "E0275: this watch writes to `price`, which is what it watches: it would trigger itself @7-8";
  // Watching `total` also means watching what it is computed from: `price` and `tax` directly, and
  // `rate` through `tax`.
  ctx.flux_deps.insert("total", {"price", "tax"});
  ctx.flux_deps.insert("tax", {"rate"});
  EXPECT_THAT(check_watch(exprs(ident("total")), stmts(expr_stmt(assign(ident("price"), int_lit(1))))),
              ElementsAre(price));
  // Transitively: rate feeds tax, which feeds total.
  EXPECT_THAT(
      check_watch(exprs(ident("total")), stmts(expr_stmt(assign(ident("rate"), int_lit(1))))),
      ElementsAre("E0275: this watch writes to `rate`, which is what it watches: it would trigger itself @7-8"));
  EXPECT_THAT(check_watch(exprs(ident("x")), stmts(expr_stmt(post_inc(ident("x"))))),
              ElementsAre("E0275: this watch writes to `x`, which is what it watches: it would trigger itself @7-8"));
  // A field of the watched value is not the value.
  EXPECT_THAT(check_watch(exprs(ident("obj")), stmts(expr_stmt(assign(field(ident("obj"), "f"), int_lit(1))))),
              IsEmpty());
  EXPECT_THAT(check_watch(exprs(ident("x")), stmts(expr_stmt(assign(ident("y"), int_lit(1))))), IsEmpty());
  // The first written name in body order, once.
  EXPECT_THAT(check_watch(exprs(ident("a"), ident("price")), stmts(expr_stmt(assign(ident("price"), int_lit(1))),
                                                                   expr_stmt(assign(ident("a"), int_lit(2))))),
              ElementsAre(price));
}

// Writes in every statement kind of a watch body make it trigger itself.
TEST_F(WatchTest, WritesNestedInAnyStatementCount) {
  // Builds a new block on each call, since each body below takes ownership of its own tree.
  auto write_x = [] { return block(expr_stmt(assign(ident("x"), int_lit(1)))); };
  std::vector<MatchArm> arms;
  arms.push_back(arm(wildcard(), assign(ident("x"), int_lit(1))));
  std::vector<std::pair<const char*, std::vector<Stmt>>> bodies;
  bodies.emplace_back("match arm", stmts(match_stmt(ident("k"), std::move(arms))));
  bodies.emplace_back("try body", stmts(try_stmt(write_x(), block(), block())));
  bodies.emplace_back("catch", stmts(try_stmt(block(), write_x(), block())));
  bodies.emplace_back("finally", stmts(try_stmt(block(), block(), write_x())));
  bodies.emplace_back("unsafe", stmts(unsafe(write_x())));
  bodies.emplace_back("batch", stmts(batch(write_x())));
  bodies.emplace_back("cleanup", stmts(cleanup(write_x())));
  bodies.emplace_back("do while", stmts(do_while(write_x(), bool_lit(true))));
  bodies.emplace_back("c for", stmts(c_for(std::nullopt, bool_lit(true), int_lit(0), write_x())));
  // Here the write stands in the loop's initialiser and the body is empty, so the head has to be
  // searched as well.
  bodies.emplace_back("c for head",
                      stmts(c_for(expr_stmt(assign(ident("x"), int_lit(0))), bool_lit(true), int_lit(0), block())));
  bodies.emplace_back("nested watch", stmts(watch({}, write_x())));
  bodies.emplace_back("if", stmts(if_stmt(bool_lit(true), block(), write_x())));
  // The write hides in the initialiser of another variable. Declaring `y` isn't what counts; the
  // assignment to `x` inside it is.
  bodies.emplace_back("declaration", stmts(var(ty(TypeExprKind::Auto), "y", assign(ident("x"), int_lit(1)))));
  bodies.emplace_back("call argument", stmts(expr_stmt(call(ident("f"), exprs(post_inc(ident("x")))))));
  for (auto& [what, body] : bodies) {
    // Exactly one error per body; the label tells which kind of statement was missed.
    EXPECT_EQ(check_watch(exprs(ident("x")), std::move(body)).size(), 1u) << what;
  }
}

TEST(WrittenNames, ExpressionsThatAreNotEntered) {
  // The list is shared by all three calls and keeps growing, so the final check covers them
  // together.
  std::vector<std::string> names;
  // Neither the callee, a lambda's body nor an indexed target is a written name.
  collect_written_names_expr(call(lambda({}, std::nullopt, block(expr_stmt(assign(ident("inner"), int_lit(1)))))),
                             names);
  // The target `xs[0]` adds no name, but the assigned value is still searched, which is how
  // `chained` gets in.
  collect_written_names_expr(assign(index(ident("xs"), int_lit(0)), assign(ident("chained"), int_lit(1))), names);
  // Both operands write `left`, yet it is listed once: a name already in the list isn't added
  // again.
  collect_written_names_expr(binary(BinOp::Add, post_inc(ident("left")), post_inc(ident("left"))), names);
  EXPECT_THAT(names, ElementsAre("chained", "left"));
}

}  // namespace
}  // namespace vevez
