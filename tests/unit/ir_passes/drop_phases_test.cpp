// What the pass places at returns, which callees and stores let a variable's
// value escape, and the generation checks it removes last, with the whole
// rewritten body as the oracle where order matters.

#include "ir/passes/auto_drop.h"

#include "ir/passes/drop_function.h"

#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

const IrType kStr = IrType::str();
const IrType kStrSlot = IrType::ptr(IrType::str());
const IrType kPoint = IrType::struct_("Point");

// fn f(sink q: string) { b = dup(); a = dup(); let p = Point{} }: the slot
// stored first is released first, then the parameter, then the struct.
TEST(DropPhases, SlotsInFirstStoreOrderThenParametersThenStructs) {
  FnBuilder f("f");
  LocalId q = f.param(kStr, "q");
  LocalId a = f.var("a", kStrSlot), b = f.var("b", kStrSlot), p = f.var("p", IrType::ptr(kPoint));
  LocalId ma = f.temp(kStr), mb = f.temp(kStr);
  BlockId entry = f.block("entry");
  f.inst(entry, alloc(a, kStr)).inst(entry, alloc(b, kStr)).inst(entry, alloc(p, kPoint));
  f.inst(entry, call(mb, "__vesk_str_dup", {null_of(kStr)}, kStr)).inst(entry, store(b, use(mb)));
  f.inst(entry, call(ma, "__vesk_str_dup", {null_of(kStr)}, kStr)).inst(entry, store(a, use(ma)));
  f.term(entry, ret());
  Body body = f.take();
  body.sink_param_positions = {0};
  set_kind(body, q, DropKind::Free);
  set_kind(body, ma, DropKind::Free);
  set_kind(body, mb, DropKind::Free);
  Module m = module_of({std::move(body)});
  ASSERT_TRUE(auto_drop(m));
  EXPECT_EQ(show(m.functions[0]),
            "entry_0:\n"
            "  StackAlloc { dest: Local(LocalId(1)), ty: Ptr(I8) }\n"
            "  Store { dest_ptr: Local(LocalId(1)), value: Const(Null, Ptr(I8)) }\n"
            "  StackAlloc { dest: Local(LocalId(2)), ty: Ptr(I8) }\n"
            "  Store { dest_ptr: Local(LocalId(2)), value: Const(Null, Ptr(I8)) }\n"
            "  StackAlloc { dest: Local(LocalId(3)), ty: Struct(\"Point\") }\n"
            "  Call { dest: Some(Local(LocalId(5))), callee: \"__vesk_str_dup\", args: [Const(Null, Ptr(I8))], "
            "ret_ty: Ptr(I8) }\n"
            "  Drop { place: Local(LocalId(2)) }\n"
            "  Store { dest_ptr: Local(LocalId(2)), value: Use(Local(LocalId(5))) }\n"
            "  Call { dest: Some(Local(LocalId(4))), callee: \"__vesk_str_dup\", args: [Const(Null, Ptr(I8))], "
            "ret_ty: Ptr(I8) }\n"
            "  Drop { place: Local(LocalId(1)) }\n"
            "  Store { dest_ptr: Local(LocalId(1)), value: Use(Local(LocalId(4))) }\n"
            "  Drop { place: Local(LocalId(2)) }\n"
            "  Drop { place: Local(LocalId(1)) }\n"
            "  Drop { place: Local(LocalId(0)) }\n"
            "  Call { dest: None, callee: \"__vesk_drop_Point\", args: [Use(Local(LocalId(3)))], ret_ty: Void }\n"
            "  -> Return(None)\n");
  EXPECT_TRUE(verify_module(m));
}

// A struct kept on the stack and returned by value on one path is released
// on the other path only.
TEST(DropPhases, AStructReturnedByValueIsReleasedOnlyWhereItIsNotReturned) {
  FnBuilder f("f", kPoint);
  LocalId c = f.param(IrType::i1(), "c");
  LocalId p = f.var("p", IrType::ptr(kPoint)), other = f.var("o", IrType::ptr(kPoint));
  BlockId entry = f.block("entry"), give = f.block("give"), keep = f.block("keep");
  f.inst(entry, alloc(p, kPoint)).inst(entry, alloc(other, kPoint));
  f.term(entry, branch(use(c), give, keep));
  f.term(give, ret(use(p)));
  f.term(keep, ret(use(other)));
  Module m = module_of({f.take()});
  ASSERT_TRUE(auto_drop(m));
  EXPECT_EQ(show(m.functions[0]),
            "entry_0:\n"
            "  StackAlloc { dest: Local(LocalId(1)), ty: Struct(\"Point\") }\n"
            "  StackAlloc { dest: Local(LocalId(2)), ty: Struct(\"Point\") }\n"
            "  -> Branch { cond: Use(Local(LocalId(0))), then_bb: BlockId(1), else_bb: BlockId(2) }\n"
            "give_1:\n"
            "  Call { dest: None, callee: \"__vesk_drop_Point\", args: [Use(Local(LocalId(2)))], ret_ty: Void }\n"
            "  -> Return(Some(Use(Local(LocalId(1)))))\n"
            "keep_2:\n"
            "  Call { dest: None, callee: \"__vesk_drop_Point\", args: [Use(Local(LocalId(1)))], ret_ty: Void }\n"
            "  -> Return(Some(Use(Local(LocalId(2)))))\n");
}

// s = dup(); callee(s); s = dup(): a callee that keeps nothing leaves the
// slot releasing before both stores and at the return; one that may keep the
// value makes it escape, released at the return only.
TEST(DropPhases, WhichCalleesLetAVariablesValueEscape) {
  struct Case {
    const char* callee;  // empty: an indirect call
    int drops;
  };
  const Case cases[] = {
      {"printf", 3},
      {"__vesk_str_len", 3},
      {"__vesk_any_as_str", 3},
      {"__vesk_drop_Point", 3},
      {"__vesk_copy_Point", 3},
      // Pushing copies a text into the array.
      {"grow_push_x", 3},
      {"_push", 3},
      {"__vesk_map_ss_get", 3},
      // Unknown functions may keep what they are given.
      {"k", 1},
      {"__vesk_array_set_ptr", 1},
      // A function value answering no pointer only borrows its arguments.
      {"", 3},
  };
  for (const Case& c : cases) {
    FnBuilder f("main");
    LocalId slot = f.var("s", kStrSlot), a = f.temp(kStr), b = f.temp(kStr), r = f.temp(kStr);
    LocalId fn = f.temp(IrType::ptr(IrType::struct_("__Closure")));
    BlockId entry = f.block("entry");
    f.inst(entry, alloc(slot, kStr)).inst(entry, call(a, "__vesk_str_dup", {null_of(kStr)}, kStr));
    f.inst(entry, store(slot, use(a))).inst(entry, load(r, slot, kStr));
    if (*c.callee) {
      f.inst(entry, call(std::nullopt, c.callee, {use(r)}, IrType::void_()));
    } else {
      f.inst(entry, Inst::CallIndirect{std::nullopt, loc(fn), {use(r)}, IrType::void_()});
    }
    f.inst(entry, call(b, "__vesk_str_dup", {null_of(kStr)}, kStr)).inst(entry, store(slot, use(b)));
    f.term(entry, ret());
    Body main = f.take();
    set_kind(main, a, DropKind::Free);
    set_kind(main, b, DropKind::Free);
    Module m = module_of({std::move(main)});
    ASSERT_TRUE(auto_drop(m)) << c.callee;
    int drops = 0;
    for (const Inst& i : m.functions[0].blocks[0].insts) {
      if (const auto* d = i.get_if<Inst::Drop>()) drops += d->place.local == slot;
    }
    EXPECT_EQ(drops, c.drops) << (*c.callee ? c.callee : "indirect") << "\n" << show(m.functions[0]);
  }
}

// a = make(); b = a; a = make(): b's slot is a reference slot, so a keeps
// releasing its old object (b's reads are generation-checked) and is not
// nulled; with keep-aliased the shared object is left alone until the return.
TEST(DropPhases, KeepAliasedDecidesWhetherAReferenceCopyMakesItsSourceEscape) {
  const IrType ref = IrType::ptr(kPoint);
  const IrType ref_slot = IrType::ptr(ref);
  for (bool keep_aliased : {false, true}) {
    FnBuilder f("main");
    LocalId a = f.var("a", ref_slot), b = f.var("b", ref_slot);
    LocalId m1 = f.temp(ref), m2 = f.temp(ref), t = f.temp(ref);
    BlockId entry = f.block("entry");
    f.inst(entry, alloc(a, ref)).inst(entry, alloc(b, ref));
    f.inst(entry, call(m1, "make", {}, ref)).inst(entry, store(a, use(m1)));
    f.inst(entry, load(t, a, ref)).inst(entry, store(b, use(t)));
    f.inst(entry, call(m2, "make", {}, ref)).inst(entry, store(a, use(m2)));
    f.term(entry, ret());
    Body main = f.take();
    set_kind(main, m1, DropKind::GenFree);
    set_kind(main, m2, DropKind::GenFree);
    Module m = module_of({std::move(main)});
    ASSERT_TRUE(auto_drop_with(m, keep_aliased));
    std::string shape;
    for (const Inst& i : m.functions[0].blocks[0].insts) {
      if (const auto* d = i.get_if<Inst::Drop>(); d && d->place.local == a) shape += "D";
      if (const auto* st = i.get_if<Inst::Store>(); st && st->dest_ptr.local == a) {
        shape += st->value.is_const() ? "0" : "S";
      }
    }
    EXPECT_EQ(shape, keep_aliased ? "SSD" : "0DSDSD") << keep_aliased << "\n" << show(m.functions[0]);
  }
}

// Stores into a variable that a callee may keep (`k`): a store that runs
// before every escape still releases the value only the variable held; one
// that may follow an escape, also around a loop, does not.
TEST(DropPhases, OverwritesBeforeAnEscapeStillReleaseTheOldValue) {
  enum class Layout { Straight, Loop, Branch };
  struct Case {
    const char* what;
    Layout layout;
    const char* shape;  // the slot's entry null (0), stores (S) and releases (D), block by block
  };
  const Case cases[] = {
      // The third store follows the call: what it replaces may be kept.
      {"straight", Layout::Straight, "0DSDSSD"},
      // The store in the loop follows the call of the turn before.
      {"loop", Layout::Loop, "SSD"},
      // The store on one arm comes before the call in the join.
      {"branch", Layout::Branch, "0DSDSD"},
  };
  for (const Case& c : cases) {
    FnBuilder f("main");
    LocalId cond = f.param(IrType::i1(), "c");
    LocalId slot = f.var("s", kStrSlot);
    LocalId v1 = f.temp(kStr), v2 = f.temp(kStr), v3 = f.temp(kStr), r = f.temp(kStr);
    auto fresh = [&](BlockId b, LocalId v) {
      f.inst(b, call(v, "__vesk_str_dup", {null_of(kStr)}, kStr)).inst(b, store(slot, use(v)));
    };
    auto escape = [&](BlockId b) {
      f.inst(b, load(r, slot, kStr)).inst(b, call(std::nullopt, "k", {use(r)}, IrType::void_()));
    };
    BlockId entry = f.block("entry");
    f.inst(entry, alloc(slot, kStr));
    fresh(entry, v1);
    switch (c.layout) {
      case Layout::Straight:
        fresh(entry, v2);
        escape(entry);
        fresh(entry, v3);
        f.term(entry, ret());
        break;
      case Layout::Loop: {
        BlockId loop = f.block("loop"), done = f.block("done");
        f.term(entry, jump(loop));
        fresh(loop, v2);
        escape(loop);
        f.term(loop, branch(use(cond), loop, done)).term(done, ret());
        break;
      }
      case Layout::Branch: {
        BlockId then = f.block("then"), join = f.block("join");
        f.term(entry, branch(use(cond), then, join));
        fresh(then, v2);
        f.term(then, jump(join));
        escape(join);
        f.term(join, ret());
        break;
      }
    }
    Body main = f.take();
    for (LocalId v : {v1, v2, v3}) set_kind(main, v, DropKind::Free);
    Module m = module_of({std::move(main)});
    ASSERT_TRUE(auto_drop(m)) << c.what;
    std::string shape;
    for (const Block& b : m.functions[0].blocks) {
      for (const Inst& i : b.insts) {
        if (const auto* d = i.get_if<Inst::Drop>(); d && d->place.local == slot) shape += "D";
        if (const auto* st = i.get_if<Inst::Store>(); st && st->dest_ptr.local == slot) {
          shape += st->value.is_const() ? "0" : "S";
        }
      }
    }
    EXPECT_EQ(shape, c.shape) << c.what << "\n" << show(m.functions[0]);
    EXPECT_TRUE(verify_module(m)) << c.what;
  }
}

// The pass ends with the generation-check clean-up of each function.
TEST(DropPhases, RepeatedGenerationChecksGoLast) {
  FnBuilder f("main");
  LocalId ref = f.var("p", IrType::ptr(IrType::ptr(kPoint)));
  LocalId saw = f.temp(IrType::i64());
  LocalId ptr = f.temp(IrType::ptr(kPoint));
  BlockId entry = f.block("entry");
  f.inst(entry, Inst::GenCheck{saw, ref, use(ptr), "p"}).inst(entry, Inst::GenCheck{saw, ref, use(ptr), "p"});
  f.term(entry, ret());
  Module m = module_of({f.take()});
  ASSERT_TRUE(auto_drop(m));
  const auto& insts = m.functions[0].blocks[0].insts;
  ASSERT_EQ(insts.size(), 2u) << show(m.functions[0]);
  EXPECT_TRUE(insts[0].is<Inst::GenCheck>());
  EXPECT_TRUE(insts[1].is<Inst::Nop>());
}

// With verification on, a body the steps leave malformed ends the pass with
// an error that names the function and the first step that rewrote it.
TEST(DropPhases, AMalformedBodyIsReportedWithTheStepAfterWhichItIsSeen) {
  FnBuilder f("broken");
  LocalId never = f.temp(kStr);
  BlockId entry = f.block("entry");
  f.inst(entry, call(std::nullopt, "puts", {use(never)}, IrType::void_())).term(entry, ret());
  Body body = f.take();
  Body unchecked = body;
  auto ok = drop_function(body, false, {}, nullptr, true);
  ASSERT_FALSE(ok);
  EXPECT_TRUE(ok.error().starts_with(
      "internal error: the IR of function `broken` is malformed after the auto-drop step `null_moved_out_slots`:\n"))
      << ok.error();
  EXPECT_NE(ok.error().find("is never defined"), std::string::npos) << ok.error();
  EXPECT_TRUE(drop_function(unchecked, false, {}, nullptr, false));
}

}  // namespace
}  // namespace vevez::ir::passes::test
