// The dataflow of one function: reads, moves, joins, loops and the
// instructions' own rules, as a table of small bodies and their findings.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ir/passes/ownership_flow.h"
#include "ownership_test.h"

namespace vevez::ir::test {
namespace {

// Builds small function bodies by hand, runs the ownership checker over them and compares its
// findings, as short strings, with the expected ones. Each instruction gets a small number as its
// position, and that number comes back in a finding after @ for the place of use and after moved@
// for the place of the earlier move. The case table is used twice: each body is checked alone,
// then all bodies together in one module, which must give the same findings in the same order. The
// remaining tests cover empty modules and bodies, bodies with many locals or very many blocks, and
// the join of two states called directly.
void put(FnBuilder& f, BlockId b, Inst inst, uint64_t k) { f.body().push_inst(b, std::move(inst), at(k)); }

// The body is stored as a function rather than as a value, so each call gives a fresh one. That
// matters because the table is built again, twice over, for the module test.
struct FlowCase {
  const char* name;
  std::function<Body()> build;
  // Compared element by element, so the order of findings counts and an empty list demands
  // silence. A finding reads as error code, local, block label, position and, for a moved value,
  // the site of the move.
  std::vector<std::string> expected;
};

// Block labels in the expected strings end in the block's index in creation order: entry is 0, so
// done_3 is the fourth block created. Adding or reordering blocks in a case therefore changes its
// expected strings as well.
const FlowCase kCases[] = {
    {"ParametersAreInitOthersAreNot",
     [] {
       FnBuilder f("f");
       LocalId p = f.param(IrType::str(), "p");
       LocalId x = f.var("x", IrType::i32());
       LocalId t = f.temp(IrType::i32());
       BlockId e = f.block("entry");
       // Reads the string parameter without a finding, since parameters start out set. The plain
       // variable x on the next line has no value yet and is the one reported.
       put(f, e, Inst::Cast{loc(t), use(p), IrType::i64()}, 1);
       put(f, e, Inst::BinOp{loc(t), IrBinOp::Add, use(x), i32(1)}, 2);
       f.term(e, ret());
       return f.take();
     },
     {"E0301 x entry_0 @2"}},
    {"AssignMovesAStringAndTheReadReportsTheMoveSite",
     [] {
       FnBuilder f("f");
       LocalId s = f.param(IrType::str(), "s");
       LocalId t = f.var("t", IrType::str());
       LocalId u = f.var("u", IrType::str());
       BlockId e = f.block("entry");
       put(f, e, Inst::Assign{loc(t), use(s)}, 3);
       // The first assignment took the string out of s at 3, so this read fails and names 3 as the
       // place where the value went.
       put(f, e, Inst::Assign{loc(u), use(s)}, 7);
       f.term(e, ret());
       return f.take();
     },
     {"E0302 s entry_0 @7 moved@3"}},
    {"IntegersAndClosuresAndChannelsNeverMove",
     [] {
       FnBuilder f("f");
       LocalId n = f.param(IrType::i64(), "n");
       LocalId c = f.param(closure_ptr(), "c");
       LocalId ch = f.param(IrType::ptr(IrType::struct_("__VeskChan")), "ch");
       LocalId a = f.var("a", IrType::i64());
       LocalId b = f.var("b", closure_ptr());
       LocalId d = f.var("d", IrType::ptr(IrType::struct_("__VeskChan")));
       BlockId e = f.block("entry");
       // The second round is what proves the point: had the first round moved n, c or ch, reading
       // them again here would be reported.
       for (int k = 0; k < 2; ++k) {
         put(f, e, Inst::Move{loc(a), loc(n)}, 1);
         put(f, e, Inst::Assign{loc(b), use(c)}, 2);
         put(f, e, Inst::Move{loc(d), loc(ch)}, 3);
       }
       f.term(e, ret(use(c)));
       return f.take();
     },
     {}},
    {"AssignedOnOneArmIsUninitAfterTheJoin",
     [] {
       FnBuilder f("f");
       LocalId c = f.param(IrType::i1(), "c");
       LocalId x = f.var("x", IrType::i32());
       LocalId y = f.var("y", IrType::i32());
       BlockId e = f.block("entry");
       BlockId then_b = f.block("then");
       BlockId else_b = f.block("else");
       BlockId done = f.block("done");
       // One arm sets x and the other leaves it alone. At the join unset wins over set, so the
       // read at 9 is reported although one path did assign.
       f.term(e, branch(use(c), then_b, else_b));
       put(f, then_b, Inst::Assign{loc(x), i32(1)}, 1);
       f.term(then_b, jump(done)).term(else_b, jump(done));
       put(f, done, Inst::Assign{loc(y), use(x)}, 9);
       f.term(done, ret());
       return f.take();
     },
     {"E0301 x done_3 @9"}},
    {"MovedOnOneArmKeptOnTheOtherGivesTheArmsMoveSite",
     [] {
       FnBuilder f("f");
       LocalId c = f.param(IrType::i1(), "c");
       LocalId s = f.param(IrType::str(), "s");
       LocalId t = f.var("t", IrType::str());
       LocalId u = f.var("u", IrType::str());
       BlockId e = f.block("entry");
       BlockId then_b = f.block("then");
       BlockId else_b = f.block("else");
       BlockId done = f.block("done");
       f.term(e, branch(use(c), then_b, else_b));
       f.term(then_b, jump(done));
       put(f, else_b, Inst::Assign{loc(t), use(s)}, 4);
       f.term(else_b, jump(done));
       // Through the then arm s is still set, through the else arm it was moved at 4. Moved wins
       // over set at the join, and the site comes from the arm that has one.
       put(f, done, Inst::Assign{loc(u), use(s)}, 9);
       f.term(done, ret());
       return f.take();
     },
     {"E0302 s done_3 @9 moved@4"}},
    // The join block's state is joined three times: the later joins change
    // the state it already owns, and each arm's move keeps its own site.
    {"ThreeArmsMovingDifferentValuesKeepEachMoveSite",
     [] {
       FnBuilder f("f");
       LocalId c = f.param(IrType::i1(), "c");
       LocalId d = f.param(IrType::i1(), "d");
       LocalId s = f.param(IrType::str(), "s");
       LocalId u = f.param(IrType::str(), "u");
       LocalId t = f.var("t", IrType::str());
       BlockId e = f.block("entry");
       BlockId a = f.block("a");
       BlockId x = f.block("x");
       BlockId b = f.block("b");
       BlockId k = f.block("k");
       BlockId done = f.block("done");
       // Three edges lead into done: from a with s moved at 5, from b with u moved at 6, and from
       // k with both still set.
       f.term(e, branch(use(c), a, x));
       put(f, a, Inst::Assign{loc(t), use(s)}, 5);
       f.term(a, jump(done));
       f.term(x, branch(use(d), b, k));
       put(f, b, Inst::Assign{loc(t), use(u)}, 6);
       f.term(b, jump(done));
       f.term(k, jump(done));
       // Both values are read after the join, so losing either arm's site, or swapping the two,
       // would show in the expected strings.
       put(f, done, Inst::Assign{loc(t), use(s)}, 9);
       put(f, done, Inst::Assign{loc(t), use(u)}, 10);
       f.term(done, ret());
       return f.take();
     },
     {"E0302 s done_5 @9 moved@5", "E0302 u done_5 @10 moved@6"}},
    {"UninitOnOneArmAndMovedOnTheOtherIsUninit",
     [] {
       FnBuilder f("f");
       LocalId c = f.param(IrType::i1(), "c");
       LocalId s = f.var("s", IrType::str());
       LocalId t = f.var("t", IrType::str());
       BlockId e = f.block("entry");
       BlockId then_b = f.block("then");
       BlockId else_b = f.block("else");
       BlockId done = f.block("done");
       f.term(e, branch(use(c), then_b, else_b));
       // On this arm s goes from unset to set and, with the next instruction, to moved at 2. The
       // other arm never sets it, and unset wins over moved, so the finding is E0301 and carries
       // no move site.
       put(f, then_b, Inst::Assign{loc(s), Operand::constant(Const::str("a"), IrType::str())}, 1);
       put(f, then_b, Inst::Assign{loc(t), use(s)}, 2);
       f.term(then_b, jump(done)).term(else_b, jump(done));
       put(f, done, Inst::Cast{loc(t), use(s), IrType::i64()}, 9);
       f.term(done, ret());
       return f.take();
     },
     {"E0301 s done_3 @9"}},
    {"AConstantConditionTakesOneEdgeOnly",
     [] {
       // while (true) { n = 1; break } then read n: the loop's exit edge is
       // never taken with n unset; a constant false skips the body instead.
       FnBuilder f("f");
       LocalId n = f.var("n", IrType::i32());
       LocalId m = f.var("m", IrType::i32());
       LocalId t = f.temp(IrType::i32());
       BlockId e = f.block("entry");
       BlockId cond = f.block("cond");
       BlockId body = f.block("body");
       BlockId done = f.block("done");
       BlockId skip = f.block("skip");
       BlockId never = f.block("never");
       f.term(e, jump(cond));
       // With a constant true the edge straight to done is not followed, so done is entered from
       // body alone, where n was set. Following both edges would join in a state with n unset and
       // report the read at 5.
       f.term(cond, branch(i1(true), body, done));
       put(f, body, Inst::Assign{loc(n), i32(1)}, 1);
       f.term(body, jump(done));
       put(f, done, Inst::BinOp{loc(t), IrBinOp::Add, use(n), i32(1)}, 5);
       // With a constant false the flow goes directly to skip, and the assignment to m at 6 does
       // not take part. Taking the true edge instead would bring m into skip already set and lose
       // the finding at 8.
       f.term(done, branch(i1(false), never, skip));
       put(f, never, Inst::Assign{loc(m), i32(2)}, 6);
       f.term(never, jump(skip));
       put(f, skip, Inst::BinOp{loc(t), IrBinOp::Add, use(m), i32(1)}, 8);
       f.term(skip, ret());
       return f.take();
     },
     {"E0301 m skip_4 @8"}},
    {"SecondMoveIsADoubleMoveWithTheFirstAsItsSite",
     [] {
       FnBuilder f("f");
       LocalId s = f.param(IrType::str(), "s");
       LocalId a = f.var("a", IrType::str());
       LocalId b = f.var("b", IrType::str());
       BlockId e = f.block("entry");
       put(f, e, Inst::Move{loc(a), loc(s)}, 2);
       // An explicit move of a value already moved gets its own code, E0303. A second Assign from
       // the same source would give E0302, as in the assignment case above.
       put(f, e, Inst::Move{loc(b), loc(s)}, 5);
       f.term(e, ret());
       return f.take();
     },
     {"E0303 s entry_0 @5 moved@2"}},
    {"ReadAfterDropIsUninit",
     [] {
       FnBuilder f("f");
       LocalId s = f.param(IrType::str(), "s");
       LocalId n = f.var("n", IrType::i64());
       BlockId e = f.block("entry");
       // A drop leaves the local unset rather than moved, so the later read is E0301 and has no
       // move site to name.
       put(f, e, Inst::Drop{loc(s)}, 1);
       put(f, e, Inst::Cast{loc(n), use(s), IrType::i64()}, 4);
       f.term(e, ret());
       return f.take();
     },
     {"E0301 s entry_0 @4"}},
    {"MoveInALoopBodyIsReportedOnceInTheHead",
     [] {
       FnBuilder f("f");
       LocalId c = f.param(IrType::i1(), "c");
       LocalId s = f.param(IrType::str(), "s");
       LocalId n = f.var("n", IrType::i64());
       LocalId t = f.var("t", IrType::str());
       BlockId e = f.block("entry");
       BlockId head = f.block("head");
       BlockId body = f.block("body");
       BlockId done = f.block("done");
       f.term(e, jump(head));
       // On the first visit s is still set. The back edge from body then brings in the move at 6,
       // the head's state becomes moved, and this read is reported with a site that stands further
       // down in the list.
       put(f, head, Inst::Cast{loc(n), use(s), IrType::i64()}, 2);
       f.term(head, branch(use(c), body, done));
       // Seen again with s already moved, this assignment is reported as well, and its own
       // position 6 is also the move site: the move it trips over is its own from the previous
       // round. Each of the two findings appears once, although the blocks are visited again.
       put(f, body, Inst::Assign{loc(t), use(s)}, 6);
       f.term(body, jump(head));
       f.term(done, ret());
       return f.take();
     },
     {"E0302 s head_1 @2 moved@6", "E0302 s body_2 @6 moved@6"}},
    {"StoringAUserStructPointerKeepsItStoringAStringMovesIt",
     [] {
       FnBuilder f("f");
       LocalId p = f.param(user_struct_ptr(), "p");
       LocalId s = f.param(IrType::str(), "s");
       LocalId q = f.var("q_ptr", IrType::ptr(user_struct_ptr()));
       LocalId r = f.var("r_ptr", IrType::ptr(IrType::str()));
       LocalId n = f.var("n", IrType::i64());
       BlockId e = f.block("entry");
       // The slots must be allocated before the stores, because q and r are themselves locals that
       // start unset.
       put(f, e, Inst::StackAlloc{loc(q), user_struct_ptr()}, 0);
       put(f, e, Inst::StackAlloc{loc(r), IrType::str()}, 0);
       // Storing a pointer to a user struct leaves p usable, so the read at 3 is silent. The store
       // of the string on the next line takes s, so the read at 4 is reported with site 2.
       put(f, e, Inst::Store{loc(q), use(p)}, 1);
       put(f, e, Inst::Store{loc(r), use(s)}, 2);
       put(f, e, Inst::Cast{loc(n), use(p), IrType::i64()}, 3);
       put(f, e, Inst::Cast{loc(n), use(s), IrType::i64()}, 4);
       f.term(e, ret());
       return f.take();
     },
     {"E0302 s entry_0 @4 moved@2"}},
    {"MovingALoadedValueMovesItsSlotWithinTheBlock",
     [] {
       FnBuilder f("f");
       LocalId slot = f.var("s_ptr", IrType::ptr(IrType::str()));
       LocalId t = f.temp(IrType::str());
       LocalId u = f.temp(IrType::str());
       LocalId w = f.var("w_ptr", IrType::ptr(IrType::str()));
       BlockId e = f.block("entry");
       put(f, e, Inst::StackAlloc{loc(slot), IrType::str()}, 0);
       put(f, e, Inst::StackAlloc{loc(w), IrType::str()}, 0);
       put(f, e, Inst::Store{loc(slot), Operand::constant(Const::str("a"), IrType::str())}, 1);
       // Ties the temporary t to the slot it was loaded from, for the rest of this block.
       put(f, e, Inst::Load{loc(t), loc(slot), IrType::str()}, 2);
       // Storing t moves the string, and through the tie above it empties the slot too. The second
       // load at 5 is then reported on s_ptr, not on t, with 3 as its site.
       put(f, e, Inst::Store{loc(w), use(t)}, 3);
       put(f, e, Inst::Load{loc(u), loc(slot), IrType::str()}, 5);
       f.term(e, ret());
       return f.take();
     },
     {"E0302 s_ptr entry_0 @5 moved@3"}},
    {"PhiFieldsAndUnreachableBlocksAreNotChecked",
     [] {
       FnBuilder f("f");
       LocalId s = f.var("s", IrType::str());
       LocalId base = f.var("b", user_struct_ptr());
       LocalId d = f.var("d", IrType::str());
       LocalId n = f.var("n", IrType::i64());
       BlockId e = f.block("entry");
       BlockId dead = f.block("dead");
       // The incoming value s is unset, yet a phi operand gives no finding. The phi need not be
       // well placed for this test: it names its own block as the predecessor.
       put(f, e, Inst::Phi{loc(d), IrType::str(), {{e, use(s)}}}, 1);
       // The base b is unset as well, but a read through a field is not checked against its base.
       put(f, e, Inst::Cast{loc(n), Operand::use(Place::field_of(loc(base), 0)), IrType::i64()}, 2);
       // No edge leads to this block, so the read of the unset s in it is not looked at.
       put(f, dead, Inst::Cast{loc(n), use(s), IrType::i64()}, 3);
       f.term(e, ret()).term(dead, ret());
       return f.take();
     },
     {}},
    {"ReturnFindingsTakeTheDeclarationSpanAndTempsTheirId",
     [] {
       FnBuilder f("f", IrType::str());
       LocalId s = f.var("s", IrType::str());
       // A terminator carries no position, so the read of s in the return is reported at the span
       // of its declaration, which is set here to 40.
       f.body().local(s).span = at(40);
       LocalId t = f.temp(IrType::i1());
       BlockId e = f.block("entry");
       BlockId one = f.block("one");
       // The temporary has no name and no span, so it is reported as %v1, from its id, with no @
       // part. Both edges go to the same block, which must not make the finding in that block
       // appear twice.
       f.term(e, branch(use(t), one, one));
       f.term(one, ret(use(s)));
       return f.take();
     },
     {"E0301 %v1 entry_0", "E0301 s one_1 @40"}},
    {"AScalarSlotIsEmptyUntilStoredAStructSlotIsNot",
     [] {
       FnBuilder f("f");
       LocalId x = f.var("x_ptr", IrType::ptr(IrType::i32()));
       LocalId y = f.var("y_ptr", IrType::ptr(IrType::i32()));
       LocalId p = f.var("p_ptr", user_struct_ptr());
       LocalId t = f.temp(IrType::i32());
       LocalId n = f.temp(IrType::i64());
       BlockId e = f.block("entry");
       // Allocating a scalar slot gives an address but no content: loading from x at 3 is
       // reported, while y is stored to at 1 and loads without a finding at 2.
       put(f, e, Inst::StackAlloc{loc(x), IrType::i32()}, 0);
       put(f, e, Inst::StackAlloc{loc(y), IrType::i32()}, 0);
       // A struct slot counts as set from its allocation on, so reading p at 4 needs no store
       // first.
       put(f, e, Inst::StackAlloc{loc(p), IrType::struct_("Point")}, 0);
       put(f, e, Inst::Store{loc(y), i32(1)}, 1);
       put(f, e, Inst::Load{loc(t), loc(y), IrType::i32()}, 2);
       put(f, e, Inst::Load{loc(t), loc(x), IrType::i32()}, 3);
       put(f, e, Inst::Cast{loc(n), use(p), IrType::i64()}, 4);
       f.term(e, ret());
       return f.take();
     },
     {"E0301 x_ptr entry_0 @3"}},
};

TEST(OwnershipFlow, Table) {
  for (const FlowCase& c : kCases) {
    // Puts the case name into a failure message; without it a mismatch would show just the two
    // lists.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(check_one(c.build()), c.expected);
  }
}

TEST(OwnershipFlow, ModuleLevel) {
  // No bodies, or a body without blocks: nothing to report.
  EXPECT_TRUE(check_ownership(Module("m")).empty());
  Module m("m");
  // The body without blocks comes first, so the one finding expected below also shows that
  // checking goes on past it.
  m.functions.push_back(FnBuilder("empty").take());
  FnBuilder bad("bad");
  LocalId x = bad.var("x");
  BlockId e = bad.block("entry");
  bad.term(e, ret(use(x)));
  m.functions.push_back(bad.take());
  std::vector<OwnershipError> found = check_ownership(m);
  // An assert rather than an expect: the lines after it index the first finding, which must not
  // happen on an empty list.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].function, "bad");
  // The full text is compared here, including the function name and the note, which the short
  // strings of the table leave out.
  EXPECT_EQ(found[0].message(),
            "use of possibly uninitialized value `x` in function `bad`\n"
            "  note: assign a value before reading");
}

// The module check reuses its working lists from function to function:
// checking every case in one module finds what each finds alone, in order,
// whatever the functions before it left behind.
TEST(OwnershipFlow, ModuleCheckMatchesEachFunctionAlone) {
  Module m("m");
  std::vector<std::string> expected;
  // Twice over, so that small bodies also follow large ones.
  for (int pass = 0; pass < 2; ++pass) {
    for (const FlowCase& c : kCases) {
      Body b = c.build();
      // The builders all call their body f, so the case name plus the pass number gives each
      // function in the module a name of its own.
      b.name = std::string(c.name) + std::to_string(pass);
      // Must run before the body is moved into the module below, since the moved-from body would
      // have nothing left to check.
      std::vector<std::string> alone = check_one(b);
      expected.insert(expected.end(), alone.begin(), alone.end());
      m.functions.push_back(std::move(b));
    }
  }
  // The expected findings were gathered in the order the functions were added, so this also pins
  // the order across functions.
  EXPECT_EQ(lines(check_ownership(m)), expected);
}

// Locals past the first few dozen live in other parts of the state: a move on
// one branch of a body with many locals still reaches the join, with its site.
TEST(OwnershipFlow, ManyLocalsKeepTheirMoveSitesThroughJoins) {
  FnBuilder f("f");
  LocalId c = f.param(IrType::i1(), "c");
  std::vector<LocalId> filler;
  // With c in front, these 130 put s, t and late behind 131 other locals, far beyond what the
  // first part of the state holds.
  for (int k = 0; k < 130; ++k) filler.push_back(f.var("n" + std::to_string(k), IrType::i32()));
  LocalId s = f.param(IrType::str(), "s");
  LocalId t = f.var("t", IrType::str());
  LocalId late = f.var("late", IrType::i32());
  BlockId e = f.block("entry");
  BlockId moved = f.block("moved");
  BlockId kept = f.block("kept");
  BlockId join = f.block("join");
  // Sets the fillers before the branch, so the one read at the end must stay silent; a finding on
  // it would mean that its state was lost on the way through the join.
  for (LocalId n : filler) put(f, e, Inst::Assign{loc(n), i32(0)}, 1);
  f.term(e, branch(use(c), moved, kept));
  put(f, moved, Inst::Assign{loc(t), use(s)}, 5);
  f.term(moved, jump(join));
  // This arm sets late but keeps s, the other moves s but leaves late unset. The join thus has to
  // combine something from each side among the high-numbered locals: moved for s, unset for late.
  put(f, kept, Inst::Assign{loc(late), i32(1)}, 6);
  f.term(kept, jump(join));
  put(f, join, Inst::Assign{loc(t), use(s)}, 9);
  put(f, join, Inst::BinOp{loc(filler.back()), IrBinOp::Add, use(late), use(filler.front())}, 10);
  f.term(join, ret());
  EXPECT_EQ(check_one(f.take()), (std::vector<std::string>{"E0302 s join_3 @9 moved@5", "E0301 late join_3 @10"}));
}

// `b0 && b1 && ...` as the lowering builds it: a slot per link allocated in
// the entry block, two blocks per link. Every block sees thousands of locals,
// which a state copied whole along every edge made take tens of seconds.
TEST(OwnershipFlow, LongShortCircuitChainStaysFast) {
  // Gives 3999 blocks, the entry plus two for each of 1999 links, and 6002 locals: s, t, never,
  // 2000 flags, 2000 slots and 1999 loaded values.
  constexpr int kLinks = 2000;
  FnBuilder f("chain", IrType::i1());
  LocalId s = f.param(IrType::str(), "s");
  std::vector<LocalId> bools;
  for (int k = 0; k < kLinks; ++k) bools.push_back(f.param(IrType::i1(), "b" + std::to_string(k)));
  LocalId t = f.var("t", IrType::str());
  LocalId never = f.var("never", IrType::i1());
  BlockId entry = f.block("entry");
  std::vector<LocalId> slots;
  for (int k = 0; k < kLinks; ++k) {
    slots.push_back(f.temp(IrType::ptr(IrType::i1())));
    put(f, entry, Inst::StackAlloc{loc(slots.back()), IrType::i1()}, 1);
  }
  // The move in the entry block must keep its site through the whole chain, as s is next read in
  // the last block.
  put(f, entry, Inst::Assign{loc(t), use(s)}, 2);
  // The block being extended and, in value below, the result of the chain so far. Each link ends
  // by advancing both to its after block and the value loaded there.
  BlockId current = entry;
  Operand value = use(bools[0]);
  for (int k = 1; k < kLinks; ++k) {
    BlockId rhs = f.block("and_rhs");
    BlockId after = f.block("and_after");
    // The left side goes into the slot before the branch. If it is false, control skips rhs and
    // the load in after finds that false; if it is true, rhs overwrites the slot with the next
    // flag. Either way the slot is set when after loads it.
    put(f, current, Inst::Store{loc(slots[k]), value}, 3);
    f.term(current, branch(value, rhs, after));
    put(f, rhs, Inst::Store{loc(slots[k]), use(bools[k])}, 4);
    f.term(rhs, jump(after));
    LocalId v = f.temp(IrType::i1());
    put(f, after, Inst::Load{loc(v), loc(slots[k]), IrType::i1()}, 5);
    value = use(v);
    current = after;
  }
  put(f, current, Inst::Assign{loc(t), use(s)}, 7);
  // Reads never before giving it a value, which is the finding at 8. The instruction then defines
  // it, so the return below adds no finding of its own.
  put(f, current, Inst::BinOp{loc(never), IrBinOp::And, use(never), value}, 8);
  f.term(current, ret(use(never)));
  Body body = f.take();
  // Copied out before the body is moved into the check. The last block created is the after block
  // of the final link, where both findings are expected.
  const std::string last = body.blocks.back().label;

  // Started after the body is built, so the limit covers the check and not the construction of
  // thousands of blocks.
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::string> found = check_one(std::move(body));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(found, (std::vector<std::string>{"E0302 s " + last + " @7 moved@2", "E0301 never " + last + " @8"}));
  // Generous for a sanitizer build on a busy machine; the quadratic form
  // took over half a minute there.
  EXPECT_LT(seconds, 8.0);
}

// Every pair of kinds meeting at a join, in the first chunk of the state and
// in a later one: the stored kind becomes the join and the answer says
// whether it changed.
TEST(OwnershipFlow, JoinOfEveryPairOfKinds) {
  using K = LocalStateKind;
  // The borrowed kinds are included although a borrow does not survive a join.
  const K kinds[] = {K::Uninit, K::Init, K::Moved, K::Borrowed, K::BorrowedMut};
  // Unset wins over everything, then moved, and what is left becomes plain set. Two borrowed sides
  // therefore give Init and not Borrowed, even when they agree.
  auto joined = [](K a, K b) {
    if (a == K::Uninit || b == K::Uninit) return K::Uninit;
    if (a == K::Moved || b == K::Moved) return K::Moved;
    return K::Init;
  };
  // One index for the first chunk and one for a later chunk, since joining may treat them
  // differently.
  for (uint32_t at : {3u, 70u}) {
    for (K a : kinds) {
      for (K b : kinds) {
        // Fresh states for each pair, because the join writes its result into the stored one.
        FlowState stored;
        FlowState incoming;
        // A neighbour both states agree on keeps the chunks alike elsewhere.
        stored.set(LocalId{at + 1}, K::Init);
        incoming.set(LocalId{at + 1}, K::Init);
        stored.set(LocalId{at}, a);
        incoming.set(LocalId{at}, b);
        const K want = joined(a, b);
        // Changed means different from what was stored, not that the two sides differed. Init
        // joined with Borrowed reports no change, while Borrowed joined with Borrowed does,
        // because the stored kind turns into Init.
        EXPECT_EQ(join_into(stored, incoming), want != a)
            << "local " << at << ": " << static_cast<int>(a) << " with " << static_cast<int>(b);
        EXPECT_EQ(stored.get(LocalId{at}).kind, want);
        // The neighbour was set on both sides, so a change here would mean that joining one local
        // spilled over into the next.
        EXPECT_EQ(stored.get(LocalId{at + 1}).kind, K::Init);
      }
    }
  }
}

}  // namespace
}  // namespace vevez::ir::test
