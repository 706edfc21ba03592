#include "ir/passes/auto_drop.h"

#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

const IrType kStr = IrType::str();
const IrType kStrSlot = IrType::ptr(IrType::str());
const IrType kInts = IrType::ptr(IrType::i32());

// fn name() -> string: returns a fresh string in `entry` and, when told, a
// second owned value of another kind or a constant in `other`.
Body returning(std::string name, std::optional<DropKind> second, std::optional<Operand> constant_second = {}) {
  FnBuilder f(std::move(name), kStr);
  LocalId a = f.temp(kStr), b = f.temp(kStr), c = f.temp(IrType::i1());
  BlockId entry = f.block("entry"), other = f.block("other"), done = f.block("done");
  f.inst(entry, call(a, "__vesk_str_dup", {Operand::constant(Const::str("x"), kStr)}, kStr));
  f.term(entry, branch(use(c), done, other));
  f.inst(other, call(b, "__vesk_str_dup", {Operand::constant(Const::str("y"), kStr)}, kStr));
  f.term(other, ret(constant_second ? *constant_second : use(b)));
  f.term(done, ret(use(a)));
  Body body = f.take();
  set_kind(body, a, DropKind::Free);
  if (second) set_kind(body, b, *second);
  return body;
}

// fn main() { let r = name() } with the result stored into a slot.
Body caller_of(const std::string& callee) {
  FnBuilder f("main");
  LocalId slot = f.var("r", kStrSlot), t = f.temp(kStr);
  BlockId entry = f.block("entry");
  f.inst(entry, alloc(slot, kStr)).inst(entry, call(t, callee, {}, kStr)).inst(entry, store(slot, use(t)));
  f.term(entry, ret());
  return f.take();
}

TEST(AutoDrop, ReturnedKindComesFromEveryReturn) {
  struct Case {
    const char* what;
    std::optional<DropKind> second;
    std::optional<Operand> constant_second;
    bool owned;
  } cases[] = {
      {"both paths own a string", DropKind::Free, {}, true},
      {"one path returns a value it does not own", std::nullopt, {}, false},
      {"one path returns a constant text", std::nullopt, Operand::constant(Const::str("k"), kStr), false},
      // A null carries nothing to release: the other paths decide.
      {"one path returns null", std::nullopt, null_of(kStr), true},
  };
  for (const Case& c : cases) {
    Module m = module_of({returning("make", c.second, c.constant_second), caller_of("make")});
    ASSERT_TRUE(auto_drop(m)) << c.what;
    const Body& main = m.functions[1];
    EXPECT_EQ(main.locals[1].drop_kind.has_value(), c.owned) << c.what;
    // The slot is released at the return exactly when the call's result is owned.
    EXPECT_EQ(show(main).find("Drop { place: Local(LocalId(0)) }") != std::string::npos, c.owned) << show(main);
  }
}

TEST(AutoDrop, ReturnsOfDifferentKindsAreAnInternalErrorNamingTheBlocks) {
  Module m = module_of({returning("make", DropKind::ArrayFreeData), caller_of("make")});
  auto r = auto_drop(m);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("`make`"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("ArrayFreeData in block other_1"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("Free in block done_2"), std::string::npos) << r.error();
}

// fn take(sink s: string); fn main() { let s = dup("a"); take(s) }
TEST(AutoDrop, ValuesHandedToSinkParametersLoseTheirKindsAndTheCalleeReleasesThem) {
  FnBuilder t("take");
  LocalId s = t.param(kStr, "s");
  BlockId te = t.block("entry");
  t.term(te, ret());
  Body take = t.take();
  take.sink_param_positions = {0};
  set_kind(take, s, DropKind::Free);

  FnBuilder f("main");
  LocalId slot = f.var("s", kStrSlot), made = f.temp(kStr), arg = f.temp(kStr);
  BlockId entry = f.block("entry");
  f.inst(entry, alloc(slot, kStr)).inst(entry, call(made, "__vesk_str_dup", {null_of(kStr)}, kStr));
  f.inst(entry, store(slot, use(made))).inst(entry, load(arg, slot, kStr));
  f.inst(entry, call(std::nullopt, "take", {use(arg)}, IrType::void_()));
  f.term(entry, ret());
  Body main = f.take();
  set_kind(main, made, DropKind::Free);

  Module m = module_of({std::move(take), std::move(main)});
  ASSERT_TRUE(auto_drop(m));
  EXPECT_EQ(show(m.functions[0]),
            "entry_0:\n"
            "  Drop { place: Local(LocalId(0)) }\n"
            "  -> Return(None)\n");
  for (LocalId x : {slot, made, arg}) EXPECT_FALSE(m.functions[1].local(x).drop_kind) << x.index;
  EXPECT_EQ(show(m.functions[1]).find("Drop"), std::string::npos) << show(m.functions[1]);
}

// A string variable assigned twice, read by printf, returned from nowhere.
TEST(AutoDrop, AnOwnedSlotIsReleasedBeforeEachOverwriteAndAtTheReturn) {
  FnBuilder f("main");
  LocalId slot = f.var("s", kStrSlot), a = f.temp(kStr), b = f.temp(kStr), r = f.temp(kStr);
  BlockId entry = f.block("entry");
  f.inst(entry, alloc(slot, kStr)).inst(entry, call(a, "__vesk_str_dup", {null_of(kStr)}, kStr));
  f.inst(entry, store(slot, use(a))).inst(entry, load(r, slot, kStr));
  f.inst(entry, call(std::nullopt, "printf", {use(r)}, IrType::i32()));
  f.inst(entry, call(b, "__vesk_str_dup", {null_of(kStr)}, kStr)).inst(entry, store(slot, use(b)));
  f.term(entry, ret());
  Body main = f.take();
  set_kind(main, a, DropKind::Free);
  set_kind(main, b, DropKind::Free);
  Module m = module_of({std::move(main)});
  ASSERT_TRUE(auto_drop(m));
  EXPECT_EQ(show(m.functions[0]),
            "entry_0:\n"
            "  StackAlloc { dest: Local(LocalId(0)), ty: Ptr(I8) }\n"
            "  Store { dest_ptr: Local(LocalId(0)), value: Const(Null, Ptr(I8)) }\n"
            "  Call { dest: Some(Local(LocalId(1))), callee: \"__vesk_str_dup\", args: [Const(Null, Ptr(I8))], "
            "ret_ty: Ptr(I8) }\n"
            "  Drop { place: Local(LocalId(0)) }\n"
            "  Store { dest_ptr: Local(LocalId(0)), value: Use(Local(LocalId(1))) }\n"
            "  Load { dest: Local(LocalId(3)), src_ptr: Local(LocalId(0)), ty: Ptr(I8) }\n"
            "  Call { dest: None, callee: \"printf\", args: [Use(Local(LocalId(3)))], ret_ty: I32 }\n"
            "  Call { dest: Some(Local(LocalId(2))), callee: \"__vesk_str_dup\", args: [Const(Null, Ptr(I8))], "
            "ret_ty: Ptr(I8) }\n"
            "  Drop { place: Local(LocalId(0)) }\n"
            "  Store { dest_ptr: Local(LocalId(0)), value: Use(Local(LocalId(2))) }\n"
            "  Drop { place: Local(LocalId(0)) }\n"
            "  -> Return(None)\n");
  EXPECT_TRUE(verify_module(m));
}

// s = f(s) in one block: replaced in place (push) keeps the old value; a
// string function builds a new one, so the old one is released after it.
TEST(AutoDrop, SelfReplacingStoresReleaseTheOldValueOnlyWhenTheCalleeBuiltANewOne) {
  struct Case {
    const char* callee;
    bool result_owned;
    bool released_before_store;
  } cases[] = {{"__vesk_array_push_i32", true, false},
               // The grown array put back keeps the slot owning without a kind of its own.
               {"__vesk_array_push_i32", false, false},
               {"__vesk_str_concat", true, true}};
  for (const Case& c : cases) {
    FnBuilder f("main");
    LocalId slot = f.var("s", kInts), a = f.temp(kInts), old = f.temp(kInts), made = f.temp(kInts);
    BlockId entry = f.block("entry");
    f.inst(entry, alloc(slot, kInts)).inst(entry, call(a, "__vesk_array_new", {}, kInts));
    f.inst(entry, store(slot, use(a))).inst(entry, load(old, slot, kInts));
    f.inst(entry, call(made, c.callee, {use(old), i32(1)}, kInts)).inst(entry, store(slot, use(made)));
    f.term(entry, ret());
    Body main = f.take();
    set_kind(main, a, DropKind::ArrayFreeData);
    if (c.result_owned) set_kind(main, made, DropKind::ArrayFreeData);
    Module m = module_of({std::move(main)});
    ASSERT_TRUE(auto_drop(m));
    const auto& insts = m.functions[0].blocks[0].insts;
    // alloc, null, new, drop, store, load, call, [drop], store, drop at return
    ASSERT_GE(insts.size(), 9u) << show(m.functions[0]);
    EXPECT_EQ(insts[7].is<Inst::Drop>(), c.released_before_store) << c.callee << "\n" << show(m.functions[0]);
    // Still released before its first store and at the return.
    EXPECT_TRUE(insts[3].is<Inst::Drop>()) << show(m.functions[0]);
    EXPECT_TRUE(insts.back().is<Inst::Drop>()) << show(m.functions[0]);
  }
}

// A value loaded from an array variable's slot and stored into another
// variable moves: the source slot is nulled. A string stored into a field is
// copied by the field's owner and leaves its slot alone.
TEST(AutoDrop, MovesOutOfASlotNullIt) {
  struct Case {
    const char* what;
    IrType value;
    DropKind kind;
    bool into_field;
    bool nulled;
  } cases[] = {
      {"array into a variable", kInts, DropKind::ArrayFreeData, false, true},
      {"array into a field", kInts, DropKind::ArrayFreeData, true, true},
      {"string into a field", kStr, DropKind::Free, true, false},
  };
  for (const Case& c : cases) {
    FnBuilder f("main");
    const IrType slot_ty = IrType::ptr(c.value);
    LocalId a = f.var("a", slot_ty), b = f.var("b", slot_ty), field = f.temp(slot_ty),
            s = f.var("p", IrType::ptr(IrType::struct_("P")));
    LocalId made = f.temp(c.value), moved = f.temp(c.value);
    BlockId entry = f.block("entry");
    f.inst(entry, alloc(a, c.value)).inst(entry, alloc(b, c.value)).inst(entry, alloc(s, IrType::struct_("P")));
    f.inst(entry, call(made, "make", {}, c.value)).inst(entry, store(a, use(made)));
    f.inst(entry, Inst::GepField{loc(field), loc(s), "P", 0, c.value});
    f.inst(entry, load(moved, a, c.value)).inst(entry, store(c.into_field ? field : b, use(moved)));
    f.term(entry, ret());
    Body main = f.take();
    set_kind(main, made, c.kind);
    Module m = module_of({std::move(main)});
    ASSERT_TRUE(auto_drop(m));
    std::string text = show(m.functions[0]);
    const std::string null_store = "Store { dest_ptr: Local(LocalId(0)), value: Const(Null";
    EXPECT_EQ(text.find(null_store) != std::string::npos, c.nulled) << c.what << "\n" << text;
    // The struct value on the stack is released at the return.
    EXPECT_NE(text.find("callee: \"__vesk_drop_P\", args: [Use(Local(LocalId(3)))]"), std::string::npos) << text;
  }
}

// A slot whose value is passed to a function that may keep it is not released
// before an overwrite, but still at the return; a returned slot never is.
TEST(AutoDrop, EscapedSlotsAreReleasedOnlyAtReturnsAndTheReturnedOneNot) {
  FnBuilder f("main", kStr);
  LocalId kept = f.var("k", kStrSlot), out = f.var("o", kStrSlot);
  LocalId a = f.temp(kStr), b = f.temp(kStr), c = f.temp(kStr), r = f.temp(kStr), give = f.temp(kStr);
  BlockId entry = f.block("entry");
  f.inst(entry, alloc(kept, kStr)).inst(entry, alloc(out, kStr));
  f.inst(entry, call(a, "mk", {}, kStr)).inst(entry, store(kept, use(a)));
  f.inst(entry, load(give, kept, kStr)).inst(entry, call(std::nullopt, "keep", {use(give)}, IrType::void_()));
  f.inst(entry, call(b, "mk", {}, kStr)).inst(entry, store(kept, use(b)));
  f.inst(entry, call(c, "mk", {}, kStr)).inst(entry, store(out, use(c))).inst(entry, load(r, out, kStr));
  f.term(entry, ret(use(r)));
  Body main = f.take();
  for (LocalId x : {a, b, c}) set_kind(main, x, DropKind::Free);
  Module m = module_of({std::move(main)});
  ASSERT_TRUE(auto_drop(m));
  const auto& insts = m.functions[0].blocks[0].insts;
  int drops_of_kept = 0, drops_of_out = 0;
  for (const Inst& i : insts) {
    if (const auto* d = i.get_if<Inst::Drop>()) {
      drops_of_kept += d->place.local == kept;
      drops_of_out += d->place.local == out;
    }
  }
  EXPECT_EQ(drops_of_kept, 1) << show(m.functions[0]);
  EXPECT_TRUE(insts.back().is<Inst::Drop>());
  // `out` is a drop candidate (released before its one store) but is what the function returns.
  EXPECT_EQ(drops_of_out, 1) << show(m.functions[0]);
}

// A variable passed to a function of the module and overwritten after: the
// callee only borrows it unless the parameter is sink or the callee's pointer
// answer may be the argument itself. A slot that does not escape is released
// before each of its two stores and at the return; an escaped one only there.
TEST(AutoDrop, ArgumentsOfBorrowingFunctionsOfTheModuleDoNotEscape) {
  struct Case {
    const char* what;
    IrType ret;
    bool fresh_answer;
    int drops;
  };
  const Case cases[] = {
      {"no answer", IrType::void_(), false, 3},
      {"a string of its own", kStr, true, 3},
      {"maybe the argument", kStr, false, 1},
  };
  for (const Case& c : cases) {
    FnBuilder g("use", c.ret);
    LocalId p = g.param(kStr, "s");
    BlockId gb = g.block("entry");
    std::optional<LocalId> fresh;
    if (c.ret.kind == IrTypeKind::Void) {
      g.term(gb, ret());
    } else if (c.fresh_answer) {
      fresh = g.temp(kStr);
      g.inst(gb, call(*fresh, "__vesk_str_dup", {use(p)}, kStr)).term(gb, ret(use(*fresh)));
    } else {
      g.term(gb, ret(use(p)));
    }
    Body callee = g.take();
    if (fresh) set_kind(callee, *fresh, DropKind::Free);

    FnBuilder f("main");
    LocalId slot = f.var("s", kStrSlot), a = f.temp(kStr), b = f.temp(kStr), r = f.temp(kStr);
    std::optional<LocalId> answer;
    if (c.ret.kind != IrTypeKind::Void) answer = f.temp(kStr);
    BlockId entry = f.block("entry");
    f.inst(entry, alloc(slot, kStr)).inst(entry, call(a, "__vesk_str_dup", {null_of(kStr)}, kStr));
    f.inst(entry, store(slot, use(a))).inst(entry, load(r, slot, kStr));
    f.inst(entry, call(answer, "use", {use(r)}, c.ret));
    f.inst(entry, call(b, "__vesk_str_dup", {null_of(kStr)}, kStr)).inst(entry, store(slot, use(b)));
    f.term(entry, ret());
    Body main = f.take();
    set_kind(main, a, DropKind::Free);
    set_kind(main, b, DropKind::Free);
    Module m = module_of({std::move(callee), std::move(main)});
    ASSERT_TRUE(auto_drop(m)) << c.what;
    int drops = 0;
    for (const Inst& i : m.functions[1].blocks[0].insts) {
      if (const auto* d = i.get_if<Inst::Drop>()) drops += d->place.local == slot;
    }
    EXPECT_EQ(drops, c.drops) << c.what << "\n" << show(m.functions[1]);
  }
}

// `s = null` empties an owning slot: what it held is released first, and the
// slot still owns what is stored later.
TEST(AutoDrop, AnExplicitNullReleasesTheOldValue) {
  FnBuilder f("main");
  LocalId slot = f.var("s", kStrSlot), a = f.temp(kStr), b = f.temp(kStr);
  BlockId entry = f.block("entry");
  f.inst(entry, alloc(slot, kStr));
  f.inst(entry, call(a, "__vesk_str_dup", {null_of(kStr)}, kStr)).inst(entry, store(slot, use(a)));
  f.inst(entry, store(slot, null_of(kStr)));
  f.inst(entry, call(b, "__vesk_str_dup", {null_of(kStr)}, kStr)).inst(entry, store(slot, use(b)));
  f.term(entry, ret());
  Body main = f.take();
  set_kind(main, a, DropKind::Free);
  set_kind(main, b, DropKind::Free);
  Module m = module_of({std::move(main)});
  ASSERT_TRUE(auto_drop(m));
  std::string shape;
  for (const Inst& i : m.functions[0].blocks[0].insts) {
    if (const auto* d = i.get_if<Inst::Drop>(); d && d->place.local == slot) shape += "D";
    if (const auto* st = i.get_if<Inst::Store>(); st && st->dest_ptr.local == slot) {
      shape += st->value.is_const() ? "0" : "S";
    }
  }
  // The entry null, the first value, the emptying, the second value and the
  // release at the return.
  EXPECT_EQ(shape, "0DSD0DSD") << show(m.functions[0]);
  EXPECT_TRUE(verify_module(m));
}

}  // namespace
}  // namespace vevez::ir::passes::test
