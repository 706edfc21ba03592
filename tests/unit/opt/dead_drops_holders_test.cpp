// Dead-drop removal keeps the release of every local that may hold an owned
// object, whichever instruction handed it over.

#include "opt/dead_drops.h"

#include <gtest/gtest.h>

#include <functional>

#include "opt_test_util.h"

namespace vevez::opt::test {
namespace {

// Each row gives `held` a value in one way, or not at all, before its drop. The pass may remove
// the drop only in the last row, where no instruction writes to held or through it.
TEST(RemoveDeadDropsHolders, EveryWayOfReceivingAValueKeepsTheDrop) {
  const IrType str = IrType::str();
  struct Case {
    const char* what;
    // Adds the instructions under test between the slot's allocation and the drop of held; a row
    // leaves the parameters it does not need unnamed.
    std::function<void(FnBuilder&, BlockId, LocalId held, LocalId from, LocalId slot)> fill;
    bool kept;
  };
  const Case cases[] = {
      {"loaded from a slot",
       [&](FnBuilder& f, BlockId b, LocalId held, LocalId, LocalId slot) { f.inst(b, load(held, slot, str)); }, true},
      {"a copy of a parameter",
       [&](FnBuilder& f, BlockId b, LocalId held, LocalId from, LocalId) { f.assign(b, held, use(from)); }, true},
      {"a phi",
       [&](FnBuilder& f, BlockId b, LocalId held, LocalId from, LocalId) {
         // The incoming edge names the block itself, which is enough here because the body is only
         // handed to the pass and never checked for well-formedness.
         f.inst(b, phi(held, str, {{b, use(from)}}));
       },
       true},
      {"a cast",
       [&](FnBuilder& f, BlockId b, LocalId held, LocalId from, LocalId) {
         f.inst(b, Inst::Cast{loc(held), use(from), str});
       },
       true},
      {"an indirect call's answer",
       [&](FnBuilder& f, BlockId b, LocalId held, LocalId from, LocalId) {
         f.inst(b, Inst::CallIndirect{loc(held), loc(from), {}, str});
       },
       true},
      {"written through its address",
       [&](FnBuilder& f, BlockId b, LocalId held, LocalId, LocalId) {
         // The stored value is null, yet the drop is expected to stay, so a write through held
         // counts whatever it writes.
         f.inst(b, Inst::Store{Place::deref(loc(held)), Operand::constant(Const::null(), str)});
       },
       true},
      {"nothing at all", [](FnBuilder&, BlockId, LocalId, LocalId, LocalId) {}, false},
  };
  for (const Case& k : cases) {
    FnBuilder f("f");
    LocalId from = f.param(str, "p");
    LocalId slot = f.var("s", IrType::ptr(str));
    LocalId held = f.temp(str);
    BlockId b = f.block("entry");
    f.inst(b, alloc(slot, str));
    k.fill(f, b, held, from, slot);
    f.inst(b, drop(held));
    f.term(b, ret());
    Body body = f.take();
    // held has the only drop in the body, so the count is 0 when it is kept and 1 when it is
    // removed.
    EXPECT_EQ(remove_dead_drops(body), k.kept ? 0u : 1u) << k.what << "\n" << show(body);
  }
}

}  // namespace
}  // namespace vevez::opt::test
