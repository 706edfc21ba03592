/*
 * Builds small bodies by hand, runs eliminate_redundant_gen_checks on them and compares which
 * generation checks survive. A check that goes is replaced by a Nop rather than erased, so each
 * body can be compared as a string with one letter per instruction. The cases cover what may stand
 * between two equal checks in a block, then how facts meet at joins and back edges.
 */
#include "ir/passes/gen_checks.h"

#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

// Slots: 0 the reference, 1 its saved generation, 2 the pointer read.
struct GenBody {
  FnBuilder f{"f"};
  // Declaration order fixes the ids: the case table in WithinOneBlock writes LocalId{0} and
  // LocalId{2} directly, so a local added before these would shift them.
  LocalId ref = f.var("p", IrType::ptr(IrType::ptr(IrType::struct_("P"))));
  LocalId saw = f.temp(IrType::i64());
  LocalId ptr = f.temp(IrType::ptr(IrType::struct_("P")));
  Inst check() const { return Inst::GenCheck{saw, ref, use(ptr), "p"}; }
};

// Terminators are not shown, and a bar closes each block, so a block without instructions still
// adds its bar.
std::string kinds(const Body& b) {
  std::string out;
  for (const Block& block : b.blocks) {
    for (const Inst& i : block.insts) {
      out += i.is<Inst::GenCheck>() ? "C" : i.is<Inst::Nop>() ? "-" : i.is<Inst::GenCapture>() ? "K" : "x";
    }
    out += "|";
  }
  return out;
}

TEST(GenChecks, WithinOneBlock) {
  struct Case {
    const char* what;
    std::optional<Inst> between;
    const char* expected;
  } cases[] = {
      {"nothing between", std::nullopt, "C-|"},
      {"a call", Inst::Call{std::nullopt, "g", {}, IrType::void_()}, "CxC|"},
      {"an indirect call", Inst::CallIndirect{std::nullopt, Place::of(LocalId{2}), {}, IrType::void_()}, "CxC|"},
      {"a drop", Inst::Drop{Place::of(LocalId{2})}, "CxC|"},
      {"a new reference stored", Inst::Store{Place::of(LocalId{0}), use(LocalId{2})}, "CxC|"},
      {"an unrelated store", Inst::Store{Place::of(LocalId{2}), use(LocalId{2})}, "Cx-|"},
  };
  for (const Case& c : cases) {
    GenBody g;
    BlockId b = g.f.block("entry");
    g.f.inst(b, g.check());
    // The store into local 2 leaves the reference slot alone, so the second check goes; the store
    // into local 0 replaces the reference, so it stays.
    if (c.between) g.f.inst(b, *c.between);
    g.f.inst(b, g.check());
    g.f.term(b, ret());
    Body body = g.f.take();
    eliminate_redundant_gen_checks(body);
    EXPECT_EQ(kinds(body), c.expected) << c.what;
  }
}

TEST(GenChecks, AcrossBlocks) {
  // A join where only one path checked keeps its check.
  {
    GenBody g;
    BlockId e = g.f.block("entry"), a = g.f.block("a"), b = g.f.block("b"), j = g.f.block("join");
    g.f.term(e, branch(i1(true), a, b));
    g.f.inst(a, g.check()).term(a, jump(j));
    g.f.term(b, jump(j));
    g.f.inst(j, g.check()).term(j, ret());
    Body body = g.f.take();
    eliminate_redundant_gen_checks(body);
    // Entry and b are empty: "|", "C|", "|", "C|".
    EXPECT_EQ(kinds(body), "|C||C|");
  }
  // Captured on both paths: the check after the join goes.
  {
    GenBody g;
    BlockId e = g.f.block("entry"), a = g.f.block("a"), b = g.f.block("b"), j = g.f.block("join");
    g.f.term(e, branch(i1(true), a, b));
    g.f.inst(a, Inst::GenCapture{g.saw, g.ref, use(g.ptr)}).term(a, jump(j));
    g.f.inst(b, g.check()).term(b, jump(j));
    g.f.inst(j, g.check()).term(j, ret());
    Body body = g.f.take();
    eliminate_redundant_gen_checks(body);
    EXPECT_EQ(kinds(body), "|K|C|-|");
  }
  // The entry block's first check stays even on a back edge; in a loop body
  // entered unchecked the first check stays and a second one goes.
  {
    GenBody g;
    BlockId e = g.f.block("entry"), body_bb = g.f.block("body"), out = g.f.block("out");
    g.f.inst(e, g.check()).term(e, jump(body_bb));
    // The call voids what entry checked, so the first check after it is still needed.
    g.f.inst(body_bb, Inst::Call{std::nullopt, "g", {}, IrType::void_()});
    g.f.inst(body_bb, g.check()).inst(body_bb, g.check()).term(body_bb, branch(i1(true), e, out));
    g.f.term(out, ret());
    Body body = g.f.take();
    eliminate_redundant_gen_checks(body);
    EXPECT_EQ(kinds(body), "C|xC-||");
  }
}

}  // namespace
}  // namespace vevez::ir::passes::test
