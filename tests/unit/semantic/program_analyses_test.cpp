// The module-level analyses and the unused-name warnings through check_program:
// what the statement and expression checks record is what the analyses read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check_fixture.h"
#include "semantic/checker.h"

namespace vevez {
namespace {

using namespace tree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds a function returning void. The body and parameters are moved in, so callers that need
// spans or other fields set them on the result before wrapping it in an item.
FunDecl fun(std::string name, StmtBlock body, std::vector<Param> params = {}) {
  FunDecl f;
  f.name = std::move(name);
  f.params = std::move(params);
  f.ret = ty(TypeExprKind::Void);
  f.body = std::move(body);
  return f;
}

// The type is fixed to i32, and the span belongs to the item, not to the value. Tests that do not
// look at an error's position can leave it out.
Item global(std::string name, Expr value, Span span = {}) {
  return item(GlobalDecl{std::move(name), ty(TypeExprKind::I32), std::move(value), false, false}, span);
}

// name = name + 1
Stmt bump(const char* name) { return expr_stmt(assign(ident(name), binary(BinOp::Add, ident(name), int_lit(1)))); }

// int total = 0; struct Counter { fun add() { total = total + 1 } }
Program with_counter() {
  // The method is the only code here that touches total, so any finding in a test using this
  // program must have been reached through Counter::add.
  Program p;
  p.items.push_back(global("total", int_lit(0)));
  StructDecl counter;
  counter.name = "Counter";
  counter.methods.push_back(fun("add", block(bump("total"))));
  p.items.push_back(item(std::move(counter)));
  return p;
}

// Keeps the order of the reported errors, which lets a test check how many there are and in what
// sequence with one matcher.
std::vector<std::string> codes_of(const CheckResult& r) {
  std::vector<std::string> out;
  for (const SemanticError& e : r.errors) out.emplace_back(e.code());
  return out;
}

// The access sits in worker, but the error is placed on the spawn expression in main, since the
// function is harmless when it is called on the main thread.
TEST(ProgramAnalyses, SpawnedWorkerTouchingModuleState) {
  Program p;
  p.items.push_back(global("count", int_lit(0)));
  p.items.push_back(item(fun("worker", block(bump("count")))));
  p.items.push_back(
      item(fun("main", block(var(ty(TypeExprKind::Auto), "t", spawn(call(ident("worker")), sp(70, 85)))))));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].format_with_code(),
            "E0252: `worker` runs on another thread and touches the module variable `count`; only the main thread may "
            "read or write module state -- send the result back through the task or a channel");
  EXPECT_EQ(r.errors[0].span, sp(70, 85));
}

// A touch the spawned function reaches through a struct method, and a spawn of
// the method itself: both run the method's body on another thread.
TEST(ProgramAnalyses, MethodsOnAnotherThread) {
  // Two routes lead to the same access: main spawns c.add() directly, and it also spawns worker,
  // which calls add on its own local counter.
  Program p = with_counter();
  p.items.push_back(
      item(fun("worker", block(var(named_ty("Counter"), "c"), expr_stmt(call(field(ident("c"), "add")))))));
  p.items.push_back(
      item(fun("main", block(var(named_ty("Counter"), "c"), expr_stmt(spawn(call(field(ident("c"), "add")), sp(1, 2))),
                             expr_stmt(spawn(call(ident("worker")), sp(3, 4)))))));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  ASSERT_THAT(codes_of(r), ElementsAre("E0252", "E0252"));
  const auto& by_method = r.errors[0].kind.as<SemanticErrorKind::ModuleStateFromThread>();
  EXPECT_EQ(by_method.subject, "`Counter::add`");
  // An empty through means the spawned function touches the variable itself. For worker below, it
  // holds the call that leads there, which changes the wording of the message from touches to
  // reaches.
  EXPECT_EQ(by_method.through, "");
  EXPECT_EQ(r.errors[0].span, sp(1, 2));
  const auto& by_worker = r.errors[1].kind.as<SemanticErrorKind::ModuleStateFromThread>();
  EXPECT_EQ(by_worker.subject, "`worker`");
  EXPECT_EQ(by_worker.through, "Counter::add");
}

// A parallel-for body that calls a method which writes module state.
TEST(ProgramAnalyses, ParallelForCallingAMethod) {
  // No thread is spawned explicitly here; the parallel flag on the loop alone makes its body count
  // as running off the main thread.
  Program p = with_counter();
  p.items.push_back(item(
      fun("main", block(var(named_ty("Counter"), "c"),
                        for_in(ty(TypeExprKind::I32), "i", int_lit(10),
                               block(expr_stmt(call(field(ident("c"), "add"), {}, sp(5, 12)))), /*parallel=*/true)))));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  ASSERT_THAT(codes_of(r), ElementsAre("E0252"));
  // The subject names the loop body and the method it calls, and the span is that of the call, as
  // this is the spot in the loop the user can change.
  EXPECT_EQ(r.errors[0].kind.as<SemanticErrorKind::ModuleStateFromThread>().subject,
            "the body of `parallel for`, calling `Counter::add`,");
  EXPECT_EQ(r.errors[0].span, sp(5, 12));
}

// Writes to an outer local from a parallel-for body, wherever they stand.
TEST(ProgramAnalyses, ParallelForWritesInNestedStatements) {
  Program p;
  std::vector<MatchArm> arms;
  // This write is the expression of a match arm rather than a statement of its own, so it is found
  // only if arms are searched too. It has the later span and is expected second.
  arms.push_back(arm(wildcard(), assign(ident("hits"), int_lit(1), sp(20, 28))));
  p.items.push_back(
      item(fun("main", block(var(ty(TypeExprKind::I32), "hits", int_lit(0)),
                             for_in(ty(TypeExprKind::I32), "i", int_lit(10),
                                    block(unsafe(block(expr_stmt(assign(ident("hits"), int_lit(2), sp(10, 18))))),
                                          match_stmt(ident("i"), std::move(arms))),
                                    /*parallel=*/true)))));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  // Both writes to hits are reported, one for each place, not one for each variable.
  ASSERT_THAT(codes_of(r), ElementsAre("E0251", "E0251"));
  EXPECT_EQ(r.errors[0].span, sp(10, 18));
  EXPECT_EQ(r.errors[1].span, sp(20, 28));
}

TEST(ProgramAnalyses, UnusedParametersAndLocals) {
  Program p;
  std::vector<Param> params;
  params.push_back(Param{"x", ty(TypeExprKind::I32), std::nullopt, ParamMode::Plain});
  params.push_back(Param{"_y", ty(TypeExprKind::I32), std::nullopt, ParamMode::Plain});
  FunDecl f = fun("f", block(var(ty(TypeExprKind::I32), "tmp", int_lit(1), sp(30, 40))), std::move(params));
  // The parameters are built without a span, so the warning for x is expected at the function's
  // body, 20 to 50. The local tmp has a position of its own, 30 to 40, and is reported there.
  f.body.span = sp(20, 50);
  p.items.push_back(item(std::move(f)));
  // Locals of a test are never reported.
  p.items.push_back(item(TestDecl{"t", block(var(ty(TypeExprKind::I32), "unused_in_test", int_lit(1)))}));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  EXPECT_THAT(r.errors, IsEmpty());
  // Of the four unused names only two are reported: _y is exempt through its underscore, and
  // unused_in_test because it belongs to a test. Neither warning makes the program fail, as the
  // error list stays empty.
  ASSERT_EQ(r.warnings.size(), 2u);
  EXPECT_EQ(r.warnings[0].code(), "W0202");
  EXPECT_EQ(r.warnings[0].name, "x");
  EXPECT_EQ(r.warnings[0].span, sp(20, 50));
  EXPECT_EQ(r.warnings[1].code(), "W0201");
  EXPECT_EQ(r.warnings[1].name, "tmp");
  EXPECT_EQ(r.warnings[1].span, sp(30, 40));
}

TEST(ProgramAnalyses, InitialisationCycle) {
  Program p;
  p.items.push_back(global("a", binary(BinOp::Add, ident("b"), int_lit(1)), sp(0, 10)));
  p.items.push_back(global("b", binary(BinOp::Add, ident("a"), int_lit(1)), sp(11, 20)));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  std::vector<std::string> cycles;
  // Only cycle errors are kept, so another complaint about these two globals would not disturb
  // this test.
  for (const SemanticError& e : r.errors) {
    if (e.kind.is<SemanticErrorKind::InitCycle>()) cycles.push_back(e.format_with_code());
  }
  // Every variable on the circle gets its own error, with the path starting and ending at that
  // variable. The escaped bytes are the UTF-8 arrow between names.
  EXPECT_THAT(cycles, ElementsAre("E0277: these module-level values are initialised from each other in a circle: "
                                  "a \xE2\x86\x92 b \xE2\x86\x92 a",
                                  "E0277: these module-level values are initialised from each other in a circle: "
                                  "b \xE2\x86\x92 a \xE2\x86\x92 b"));
}

TEST(ProgramAnalyses, LongInitialiserChainsAndTheCycleAtTheirEnd) {
  // v1 = v0 + 1, v2 = v1 + 1, ...: no cycle, and none is searched for from
  // every variable (that took time quadratic in the length of the chain).
  Program p;
  constexpr int kLength = 3000;
  // The head of the chain refers to w, which is declared after all the others, so the one circle
  // is v0 to w and back.
  p.items.push_back(global("v0", ident("w")));
  for (int i = 1; i < kLength; ++i) {
    p.items.push_back(
        global("v" + std::to_string(i), binary(BinOp::Add, ident("v" + std::to_string(i - 1)), int_lit(1))));
  }
  p.items.push_back(global("w", ident("v0"), sp(1, 2)));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  std::vector<std::string> cycles;
  for (const SemanticError& e : r.errors) cycles.push_back(e.format_with_code());
  const std::string head = "E0277: these module-level values are initialised from each other in a circle: ";
  // The variables v1 to v2999 all lead into the circle but do not lie on it, so none of them is
  // reported. Errors are not filtered here, which means a single extra one of any kind would fail
  // the comparison.
  EXPECT_THAT(cycles,
              ElementsAre(head + "v0 \xE2\x86\x92 w \xE2\x86\x92 v0", head + "w \xE2\x86\x92 v0 \xE2\x86\x92 w"));
}

}  // namespace
}  // namespace vevez
