#include "ir/passes/auto_drop.h"
#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

const IrType kStr = IrType::str();

// who = dup("x") in a module with `string who`: the old text is freed before
// the store only when every store is a new text and every read is used up by
// runtime calls that keep nothing or reads a copy of its own; otherwise the
// old text is left alone. Where a thread of the module, or another module,
// may read the variable meanwhile (or another module of the program starts
// threads), every read is a copy taken under the runtime's lock and the store
// swaps the text under it.
TEST(AutoDropGlobals, ReplacedStringModuleVariableIsReleasedOnlyWhenNoReadCanOutliveIt) {
  enum class Shape {
    PrintedRead,
    ReadPassedToFunction,
    ReadAcrossCall,
    LiteralStored,
    Exported,
    Imported,
    ReadStored,
    StartsThread,
    OtherModuleStartsThread
  };
  enum class Outcome { Kept, Released, Swapped };
  struct Case {
    const char* what;
    Shape shape;
    Outcome outcome;
  } cases[] = {
      {"read only printed", Shape::PrintedRead, Outcome::Released},
      {"read passed to a function of the program (copied)", Shape::ReadPassedToFunction, Outcome::Released},
      {"read printed after a call of the program (copied)", Shape::ReadAcrossCall, Outcome::Released},
      {"a literal stored, not a new text", Shape::LiteralStored, Outcome::Kept},
      {"exported variable", Shape::Exported, Outcome::Swapped},
      {"imported variable", Shape::Imported, Outcome::Swapped},
      {"read stored into a variable (copied)", Shape::ReadStored, Outcome::Released},
      {"module that starts a thread", Shape::StartsThread, Outcome::Swapped},
      {"another module of the program starts a thread", Shape::OtherModuleStartsThread, Outcome::Swapped},
  };
  for (const Case& c : cases) {
    FnBuilder f("main");
    LocalId g = f.temp(IrType::ptr(kStr)), r = f.temp(kStr), v = f.temp(kStr), w = f.temp(kStr);
    LocalId other = f.var("o", IrType::ptr(kStr));
    BlockId b = f.block("entry");
    f.assign(b, g, Operand::constant(Const::global_ptr("who"), kStr));
    f.inst(b, alloc(other, kStr));
    f.inst(b, load(r, g, kStr));
    if (c.shape == Shape::ReadPassedToFunction) f.inst(b, call(std::nullopt, "vesk.f", {use(r)}, IrType::void_()));
    if (c.shape == Shape::ReadAcrossCall) f.inst(b, call(std::nullopt, "vesk.f", {}, IrType::void_()));
    if (c.shape == Shape::ReadStored) f.inst(b, store(other, use(r)));
    if (c.shape == Shape::StartsThread) f.inst(b, call(std::nullopt, "__vesk_thread_spawn", {}, IrType::void_()));
    f.inst(b, call(w, "printf", {use(r)}, IrType::i32()));
    if (c.shape == Shape::LiteralStored) {
      f.inst(b, store(g, Operand::constant(Const::null(), kStr)));
    } else {
      f.inst(b, call(v, "__vesk_str_dup", {}, kStr)).inst(b, store(g, use(v)));
    }
    f.term(b, ret());
    Module m = module_of({f.take()});
    Global who{"who", kStr, std::nullopt, GlobalLinkage::Internal, std::nullopt};
    if (c.shape == Shape::Exported) who.linkage = GlobalLinkage::Exported;
    if (c.shape == Shape::Imported) who.linkage = GlobalLinkage::Imported;
    m.globals.push_back(who);
    ASSERT_TRUE(auto_drop_module(m, false, {}, c.shape == Shape::OtherModuleStartsThread)) << c.what;
    const auto& insts = m.functions[0].blocks[0].insts;
    if (c.outcome == Outcome::Swapped) {
      // No plain load or store of the variable is left: the read is a locked
      // copy and the store the swap.
      size_t plain = 0, swaps = 0, copies = 0;
      for (const Inst& inst : insts) {
        if (auto* l = inst.get_if<Inst::Load>(); l && l->src_ptr == loc(g)) ++plain;
        if (auto* s = inst.get_if<Inst::Store>(); s && s->dest_ptr == loc(g)) ++plain;
        const auto* call = inst.get_if<Inst::Call>();
        if (call && call->callee == "__vesk_global_str_set" && call->args.size() == 2 && call->args[0] == use(g) &&
            call->args[1] == use(v)) {
          ++swaps;
        }
        if (call && call->callee == "__vesk_global_str_copy" && call->dest == loc(r) && call->args[0] == use(g)) {
          ++copies;
        }
      }
      EXPECT_EQ(plain, 0u) << c.what << "\n" << show(m.functions[0]);
      EXPECT_EQ(swaps, 1u) << c.what << "\n" << show(m.functions[0]);
      EXPECT_EQ(copies, 1u) << c.what << "\n" << show(m.functions[0]);
      continue;
    }
    size_t store_at = 0;
    for (size_t i = 0; i < insts.size(); ++i) {
      if (auto* s = insts[i].get_if<Inst::Store>(); s && s->dest_ptr == loc(g)) store_at = i;
    }
    ASSERT_GE(store_at, 2u) << show(m.functions[0]);
    const auto* old = insts[store_at - 2].get_if<Inst::Load>();
    const auto* release = insts[store_at - 1].get_if<Inst::Call>();
    const bool released = release && release->callee == "__vesk_global_str_release" && release->args.size() == 1 &&
                          old && release->args[0] == use(old->dest.local) && old->src_ptr == loc(g);
    EXPECT_EQ(released, c.outcome == Outcome::Released) << c.what << "\n" << show(m.functions[0]);
  }
}

// A read that a call of the program may outlive reads a copy made right
// after the load, before any code can replace the variable, and the copy is
// released after its last use. A read used up at once is not copied, except
// of a variable other modules see: there every read is a copy taken under
// the runtime's lock in one step.
TEST(AutoDropGlobals, ReadHeldAcrossProgramCodeReadsAFreshCopyReleasedAfterItsUse) {
  for (GlobalLinkage linkage : {GlobalLinkage::Internal, GlobalLinkage::Exported}) {
    FnBuilder f("main");
    LocalId g = f.temp(IrType::ptr(kStr)), held = f.temp(kStr), printed = f.temp(kStr), v = f.temp(kStr);
    BlockId b = f.block("entry");
    f.assign(b, g, Operand::constant(Const::global_ptr("who"), kStr));
    f.inst(b, load(held, g, kStr));
    f.inst(b, call(std::nullopt, "vesk.f", {use(held)}, IrType::void_()));
    f.inst(b, load(printed, g, kStr));
    f.inst(b, call(std::nullopt, "printf", {use(printed)}, IrType::i32()));
    f.inst(b, call(v, "__vesk_str_dup", {}, kStr)).inst(b, store(g, use(v)));
    f.term(b, ret());
    // The program's function that may replace `who`: it borrows its text.
    FnBuilder callee("vesk.f");
    callee.param(kStr, "seen");
    callee.term(callee.block("entry"), ret());
    Module m = module_of({f.take(), callee.take()});
    m.globals.push_back(Global{"who", kStr, std::nullopt, linkage, std::nullopt});
    ASSERT_TRUE(auto_drop(m));
    const Body& body = m.functions[0];
    const auto& insts = body.blocks[0].insts;
    const bool locked = linkage != GlobalLinkage::Internal;
    int copies = 0;
    std::optional<size_t> copy_at, call_at, drop_at;
    for (size_t i = 0; i < insts.size(); ++i) {
      const auto* c = insts[i].get_if<Inst::Call>();
      if (c && c->callee == (locked ? "__vesk_global_str_copy" : "__vesk_str_dup") && !c->args.empty()) {
        ++copies;
        if (c->dest && *c->dest == loc(held)) copy_at = i;
      }
      if (c && c->callee == "vesk.f") call_at = i;
      if (const auto* d = insts[i].get_if<Inst::Drop>(); d && d->place == loc(held)) drop_at = i;
    }
    ASSERT_TRUE(copy_at && call_at && drop_at) << show(body);
    EXPECT_EQ(copies, locked ? 2 : 1) << "only the held read is copied\n" << show(body);
    if (locked) {
      EXPECT_EQ(insts[*copy_at].as<Inst::Call>().args[0], use(g)) << "read and copied in one step\n" << show(body);
    } else {
      const auto* raw = insts[*copy_at - 1].get_if<Inst::Load>();
      EXPECT_TRUE(raw && raw->src_ptr == loc(g)) << "copied right after its load\n" << show(body);
    }
    EXPECT_LT(*copy_at, *call_at);
    EXPECT_GT(*drop_at, *call_at);
    EXPECT_EQ(body.local(held).drop_kind, DropKind::Free);
  }
}

}  // namespace
}  // namespace vevez::ir::passes::test
