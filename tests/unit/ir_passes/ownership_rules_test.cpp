// The ownership rules one by one: every pair of the join, the instructions
// whose reads and moves the flow table does not show yet, more callee
// classes, and the order in which one function's findings come out.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ownership_test.h"

namespace vevez::ir::test {
namespace {

void put(FnBuilder& f, BlockId b, Inst inst, uint64_t k) { f.body().push_inst(b, std::move(inst), at(k)); }
Operand text(const char* s) { return Operand::constant(Const::str(s), IrType::str()); }

enum class Arm { Unset, Set, Moved };

// f(c): x is left unset, set, or set and moved on each arm of a branch, the
// `then` arm reaching the join first; the join reads x at 9. The `then` arm
// moves x at 3, the `else` arm at 4.
std::vector<std::string> joined(Arm first, Arm second) {
  FnBuilder f("f");
  LocalId c = f.param(IrType::i1(), "c");
  LocalId x = f.var("x", IrType::str());
  LocalId y = f.var("y", IrType::str());
  LocalId n = f.var("n", IrType::i64());
  BlockId e = f.block("entry");
  BlockId then_b = f.block("then");
  BlockId else_b = f.block("else");
  BlockId join = f.block("join");
  f.term(e, branch(use(c), then_b, else_b));
  auto arm = [&](BlockId b, Arm how, uint64_t move_at) {
    if (how != Arm::Unset) put(f, b, Inst::Assign{loc(x), text("a")}, 1);
    if (how == Arm::Moved) put(f, b, Inst::Assign{loc(y), use(x)}, move_at);
    f.term(b, jump(join));
  };
  arm(then_b, first, 3);
  arm(else_b, second, 4);
  put(f, join, Inst::Cast{loc(n), use(x), IrType::i64()}, 9);
  f.term(join, ret());
  return check_one(f.take());
}

TEST(OwnershipRules, EveryPairOfTheJoin) {
  const std::string unset = "E0301 x join_3 @9";
  struct Case {
    Arm first, second;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {Arm::Unset, Arm::Unset, {unset}},
      {Arm::Unset, Arm::Set, {unset}},
      {Arm::Unset, Arm::Moved, {unset}},
      {Arm::Set, Arm::Unset, {unset}},
      {Arm::Set, Arm::Set, {}},
      // Only the second arm knows where the value went.
      {Arm::Set, Arm::Moved, {"E0302 x join_3 @9 moved@4"}},
      {Arm::Moved, Arm::Unset, {unset}},
      {Arm::Moved, Arm::Set, {"E0302 x join_3 @9 moved@3"}},
      // Both moved: the state the join block already had keeps its site.
      {Arm::Moved, Arm::Moved, {"E0302 x join_3 @9 moved@3"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(k.first) << " joined with " << static_cast<int>(k.second));
    EXPECT_EQ(joined(k.first, k.second), k.expected);
  }
}

struct RuleCase {
  const char* name;
  std::function<Body()> build;
  std::vector<std::string> expected;
};

const RuleCase kRules[] = {
    {"InlineAsmReadsItsArgumentsMovesNoneAndDefinesItsResult",
     [] {
       FnBuilder f("f");
       LocalId s = f.param(IrType::str(), "s");
       LocalId u = f.var("u", IrType::i64());
       LocalId d = f.var("d", IrType::i64());
       LocalId n = f.var("n", IrType::i64());
       BlockId e = f.block("entry");
       put(f, e, Inst::InlineAsm{loc(d), "nop", "=r,r,r", {use(s), use(u)}, IrType::i64()}, 1);
       put(f, e, Inst::Cast{loc(n), use(s), IrType::i64()}, 2);
       put(f, e, Inst::BinOp{loc(n), IrBinOp::Add, use(d), use(n)}, 3);
       f.term(e, ret());
       return f.take();
     },
     {"E0301 u entry_0 @1"}},
    {"AnIndirectCallReadsItsCalleeAndArgumentsAndMovesNone",
     [] {
       FnBuilder f("f");
       LocalId s = f.param(IrType::str(), "s");
       LocalId fn = f.var("fn", closure_ptr());
       LocalId got = f.var("got", IrType::str());
       LocalId none = f.var("none", IrType::i64());
       LocalId n = f.var("n", IrType::i64());
       BlockId e = f.block("entry");
       put(f, e, Inst::CallIndirect{loc(got), loc(fn), {use(s)}, IrType::str()}, 1);
       put(f, e, Inst::CallIndirect{loc(none), loc(fn), {use(s)}, IrType::void_()}, 2);
       put(f, e, Inst::Cast{loc(n), use(s), IrType::i64()}, 3);
       put(f, e, Inst::Cast{loc(n), use(got), IrType::i64()}, 4);
       put(f, e, Inst::Cast{loc(n), use(none), IrType::i64()}, 5);
       f.term(e, ret());
       return f.take();
     },
     {"E0301 fn entry_0 @1", "E0301 fn entry_0 @2", "E0301 none entry_0 @5"}},
    {"UnaryGepAndGenCheckReadTheirOperands",
     [] {
       FnBuilder f("f");
       LocalId base = f.var("base", IrType::ptr(IrType::i32()));
       LocalId at_ = f.var("at", IrType::i64());
       LocalId v = f.var("v", IrType::i32());
       LocalId ref = f.var("ref", IrType::ptr(user_struct_ptr()));
       LocalId saw = f.temp(IrType::i64());
       LocalId ptr = f.var("ptr", user_struct_ptr());
       LocalId d = f.temp(IrType::ptr(IrType::i32()));
       LocalId n = f.temp(IrType::i32());
       BlockId e = f.block("entry");
       put(f, e, Inst::UnaryOp{loc(n), IrUnOp::Neg, use(v)}, 1);
       put(f, e, Inst::Gep{loc(d), loc(base), use(at_), IrType::i32()}, 2);
       put(f, e, Inst::GenCheck{saw, ref, use(ptr), "ptr"}, 3);
       f.term(e, ret());
       return f.take();
     },
     {"E0301 v entry_0 @1", "E0301 base entry_0 @2", "E0301 at entry_0 @2", "E0301 ptr entry_0 @3"}},
    {"StoringARuntimeObjectMovesItAClosureStaysUsable",
     [] {
       FnBuilder f("f");
       LocalId map = f.param(IrType::ptr(IrType::struct_("__MapSS")), "map");
       LocalId fn = f.param(closure_ptr(), "fn");
       LocalId into = f.var("into", IrType::ptr(IrType::ptr(IrType::struct_("__MapSS"))));
       LocalId fns = f.var("fns", IrType::ptr(closure_ptr()));
       LocalId n = f.var("n", IrType::i64());
       BlockId e = f.block("entry");
       put(f, e, Inst::StackAlloc{loc(into), IrType::ptr(IrType::struct_("__MapSS"))}, 0);
       put(f, e, Inst::StackAlloc{loc(fns), closure_ptr()}, 0);
       put(f, e, Inst::Store{loc(into), use(map)}, 1);
       put(f, e, Inst::Store{loc(fns), use(fn)}, 2);
       put(f, e, Inst::Cast{loc(n), use(map), IrType::i64()}, 3);
       put(f, e, Inst::Cast{loc(n), use(fn), IrType::i64()}, 4);
       f.term(e, ret());
       return f.take();
     },
     {"E0302 map entry_0 @3 moved@1"}},
    {"AMoveOfAnUnsetValueReportsAndStillDefinesItsDestination",
     [] {
       FnBuilder f("f");
       LocalId s = f.var("s", IrType::str());
       LocalId d = f.var("d", IrType::str());
       LocalId n = f.var("n", IrType::i64());
       BlockId e = f.block("entry");
       put(f, e, Inst::Move{loc(d), loc(s)}, 1);
       put(f, e, Inst::Cast{loc(n), use(d), IrType::i64()}, 2);
       f.term(e, ret());
       return f.take();
     },
     {"E0301 s entry_0 @1"}},
    // A stack array is copied by assignment but taken by an explicit move.
    {"AStackArrayMovesOnlyByMove",
     [] {
       FnBuilder f("f");
       const IrType arr = IrType::array(IrType::i32(), 4);
       LocalId a = f.var("a", IrType::ptr(arr));
       LocalId b = f.var("b", IrType::ptr(arr));
       LocalId c = f.var("c", IrType::ptr(arr));
       LocalId n = f.var("n", IrType::i64());
       BlockId e = f.block("entry");
       put(f, e, Inst::StackAlloc{loc(a), arr}, 0);
       put(f, e, Inst::Assign{loc(b), use(a)}, 1);
       put(f, e, Inst::Cast{loc(n), use(a), IrType::i64()}, 2);
       put(f, e, Inst::Move{loc(c), loc(a)}, 3);
       put(f, e, Inst::Cast{loc(n), use(a), IrType::i64()}, 4);
       f.term(e, ret());
       return f.take();
     },
     {"E0302 a entry_0 @4 moved@3"}},
    // An assignment forgets where the value last went; a cast keeps it, so
    // a later move without a known site still points at the first one.
    {"AssignForgetsTheMoveSiteCastKeepsIt",
     [] {
       FnBuilder f("f");
       LocalId s = f.param(IrType::str(), "s");
       LocalId t = f.param(IrType::str(), "t");
       LocalId a = f.var("a", IrType::str());
       LocalId n = f.var("n", IrType::i64());
       BlockId e = f.block("entry");
       put(f, e, Inst::Assign{loc(a), use(s)}, 1);
       put(f, e, Inst::Assign{loc(a), use(t)}, 2);
       put(f, e, Inst::Assign{loc(s), text("again")}, 3);
       put(f, e, Inst::Cast{loc(t), use(n), IrType::str()}, 4);
       f.inst(e, Inst::Assign{loc(a), use(s)});
       f.inst(e, Inst::Assign{loc(a), use(t)});
       put(f, e, Inst::Cast{loc(n), use(s), IrType::i64()}, 8);
       put(f, e, Inst::Cast{loc(n), use(t), IrType::i64()}, 9);
       f.term(e, ret());
       return f.take();
     },
     {"E0301 n entry_0 @4", "E0302 s entry_0 @8", "E0302 t entry_0 @9 moved@2"}},
    // What was loaded in one block is not traced back to its slot in the next.
    {"ALoadIsTracedToItsSlotInItsOwnBlockOnly",
     [] {
       FnBuilder f("f");
       LocalId slot = f.var("s_ptr", IrType::ptr(IrType::str()));
       LocalId v = f.temp(IrType::str());
       LocalId w = f.var("w", IrType::str());
       LocalId u = f.temp(IrType::str());
       BlockId e = f.block("entry");
       BlockId next = f.block("next");
       put(f, e, Inst::StackAlloc{loc(slot), IrType::str()}, 0);
       put(f, e, Inst::Store{loc(slot), text("a")}, 1);
       put(f, e, Inst::Load{loc(v), loc(slot), IrType::str()}, 2);
       f.term(e, jump(next));
       put(f, next, Inst::Assign{loc(w), use(v)}, 3);
       put(f, next, Inst::Load{loc(u), loc(slot), IrType::str()}, 4);
       f.term(next, ret());
       return f.take();
     },
     {}},
    // Terminators have no span of their own: a switch reports at the
    // declaration; a tail call's arguments are not checked.
    {"ASwitchReadsItsValueATailCallNothing",
     [] {
       FnBuilder f("f");
       LocalId k = f.var("k", IrType::i32());
       f.body().local(k).span = at(30);
       LocalId s = f.var("s", IrType::str());
       BlockId e = f.block("entry");
       BlockId tail = f.block("tail");
       f.term(e, Terminator::Switch{use(k), {{1, tail}}, tail});
       f.term(tail, Terminator::TailCall{"g", {use(s)}});
       return f.take();
     },
     {"E0301 k entry_0 @30"}},
};

TEST(OwnershipRules, InstructionRules) {
  for (const RuleCase& c : kRules) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_one(c.build()), c.expected);
  }
}

TEST(OwnershipRules, CalleeClasses) {
  struct Case {
    const char* callee;
    std::vector<int> args;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> conflict_then_moved = {"E0305 s entry_0 @5", "E0302 s entry_0 @9 moved@5"};
  const Case cases[] = {
      // Reads lend only their receiver; the same value again is taken over
      // while it is lent.
      {"__vesk_thing_has", {0, 0}, conflict_then_moved},
      {"__vesk_thing_get", {0, 1}, {"E0302 t entry_0 @9 moved@5"}},
      {"__vesk_thing_values", {0}, {}},
      {"__vesk_thing_pop", {0, 0}, conflict_then_moved},
      // Deleting is a write: its receiver is lent exclusively.
      {"__vesk_thing_delete", {0, 0}, conflict_then_moved},
      // A method named push lends its receiver exclusively.
      {"Box__push", {0, 0}, conflict_then_moved},
      {"Box__push", {0, 1}, {"E0302 t entry_0 @9 moved@5"}},
      // The copy and clone helpers of every struct only read.
      {"__vesk_copy_Point", {0, 0}, {}},
      {"__vesk_clone_Point", {0, 1}, {}},
      // A runtime name is never qualified, however it is spelled after its prefix.
      {"__vesk_a__b", {0}, {"E0302 s entry_0 @9 moved@5"}},
      // The shortest qualified name lends its receiver only.
      {"x__", {0, 1}, {"E0302 t entry_0 @9 moved@5"}},
      // Names are whole: a longer name is not on the borrow list.
      {"println2", {0}, {"E0302 s entry_0 @9 moved@5"}},
      {"Println", {0}, {"E0302 s entry_0 @9 moved@5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callee);
    EXPECT_EQ(after_call(c.callee, c.args), c.expected);
  }
}

TEST(OwnershipRules, CallArgumentsThatAreNoPlainLocalChangeNothing) {
  FnBuilder f("f");
  LocalId p = f.param(user_struct_ptr(), "p");
  LocalId s = f.param(IrType::str(), "s");
  LocalId n = f.var("n", IrType::i64());
  BlockId e = f.block("entry");
  put(f, e,
      Inst::Call{std::nullopt,
                 "consume",
                 {text("k"), Operand::use(Place::field_of(loc(p), 0)), Operand::use(Place::deref(loc(s)))},
                 IrType::void_()},
      5);
  put(f, e, Inst::Cast{loc(n), use(p), IrType::i64()}, 9);
  put(f, e, Inst::Cast{loc(n), use(s), IrType::i64()}, 9);
  f.term(e, ret());
  EXPECT_EQ(check_one(f.take()), std::vector<std::string>{});
}

TEST(OwnershipRules, AnUnsetValueLentExclusivelyIsReportedOnceAndComesOutSet) {
  FnBuilder g("fill");
  g.param(IrType::str(), "out");
  g.term(g.block("entry"), ret());
  Body fill = g.take();
  fill.inout_param_positions = {0};

  FnBuilder f("f");
  LocalId x = f.var("x", IrType::str());
  LocalId n = f.var("n", IrType::i64());
  BlockId e = f.block("entry");
  put(f, e, Inst::Call{std::nullopt, "fill", {use(x)}, IrType::void_()}, 5);
  put(f, e, Inst::Cast{loc(n), use(x), IrType::i64()}, 9);
  f.term(e, ret());
  std::vector<Body> others;
  others.push_back(std::move(fill));
  EXPECT_EQ(check_one(f.take(), std::move(others)), std::vector<std::string>{"E0301 x entry_0 @5"});
}

// Findings come in the order the worklist visits blocks, not the order of the
// list: the branch's `then` block is listed last but visited first.
TEST(OwnershipRules, FindingsFollowTheVisitOrder) {
  FnBuilder f("f");
  LocalId c = f.param(IrType::i1(), "c");
  LocalId x = f.var("x", IrType::i32());
  LocalId y = f.var("y", IrType::i32());
  LocalId n = f.var("n", IrType::i32());
  BlockId e = f.block("entry");
  BlockId listed_first = f.block("a");
  BlockId listed_last = f.block("b");
  f.term(e, branch(use(c), listed_last, listed_first));
  put(f, listed_first, Inst::Assign{loc(n), use(x)}, 1);
  f.term(listed_first, ret());
  put(f, listed_last, Inst::Assign{loc(n), use(y)}, 2);
  put(f, listed_last, Inst::Assign{loc(n), use(x)}, 3);
  f.term(listed_last, ret());
  EXPECT_EQ(check_one(f.take()), (std::vector<std::string>{"E0301 y b_2 @2", "E0301 x b_2 @3", "E0301 x a_1 @1"}));
}

}  // namespace
}  // namespace vevez::ir::test
