#include "ir/passes/auto_drop.h"
#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

const IrType kStr = IrType::str();

Operand text(const char* s) { return Operand::constant(Const::str(s), kStr); }

// println(a + b + c): the inner concatenation and the outer one are owned by
// no variable and go right after their last reader.
TEST(AutoDropTemporaries, OwnedResultsOnlyReadByBorrowingCallsGoAfterTheirLastUse) {
  FnBuilder f("main");
  LocalId inner = f.temp(kStr), outer = f.temp(kStr);
  BlockId entry = f.block("entry");
  f.inst(entry, call(inner, "__vesk_str_concat", {text("a"), text("b")}, kStr));
  f.inst(entry, call(outer, "__vesk_str_concat", {use(inner), text("c")}, kStr));
  f.inst(entry, call(std::nullopt, "printf", {text("%s\n"), use(outer)}, IrType::i32()));
  f.term(entry, ret());
  Body main = f.take();
  set_kind(main, inner, DropKind::Free);
  set_kind(main, outer, DropKind::Free);
  Module m = module_of({std::move(main)});
  ASSERT_TRUE(auto_drop(m));
  EXPECT_EQ(show(m.functions[0]),
            "entry_0:\n"
            "  Call { dest: Some(Local(LocalId(0))), callee: \"__vesk_str_concat\", args: [Const(Str(\"a\"), Ptr(I8)), "
            "Const(Str(\"b\"), Ptr(I8))], ret_ty: Ptr(I8) }\n"
            "  Call { dest: Some(Local(LocalId(1))), callee: \"__vesk_str_concat\", args: [Use(Local(LocalId(0))), "
            "Const(Str(\"c\"), Ptr(I8))], ret_ty: Ptr(I8) }\n"
            "  Drop { place: Local(LocalId(0)) }\n"
            "  Call { dest: None, callee: \"printf\", args: [Const(Str(\"%s\\n\"), Ptr(I8)), Use(Local(LocalId(1)))], "
            "ret_ty: I32 }\n"
            "  Drop { place: Local(LocalId(1)) }\n"
            "  -> Return(None)\n");
}

// A task keeps its answer, so a joined task must outlive what the join gave:
// a task no variable holds is released at the return, not right after its
// join; a task variable read by a join still owns its task, which goes
// before the variable is given another.
TEST(AutoDropTemporaries, JoinedTasksOutliveTheirAnswers) {
  const IrType task = IrType::ptr(IrType::struct_("__VeskTask"));
  auto spawn = [&](LocalId d) {
    return call(d, "__vesk_thread_spawn", {Operand::constant(Const::fun_ptr("entry"), kStr), null_of(kStr)}, task);
  };
  FnBuilder f("main");
  LocalId t = f.temp(task), j = f.temp(IrType::i64()), answer = f.temp(kStr);
  LocalId slot = f.var("v", IrType::ptr(task)), t1 = f.temp(task), t2 = f.temp(task), x = f.temp(task),
          j2 = f.temp(IrType::i64());
  BlockId entry = f.block("entry");
  f.inst(entry, spawn(t));
  f.inst(entry, call(j, "__vesk_thread_join", {use(t)}, IrType::i64()));
  f.inst(entry, Inst::Cast{loc(answer), use(j), kStr});
  f.inst(entry, call(std::nullopt, "printf", {text("%s\n"), use(answer)}, IrType::i32()));
  f.inst(entry, alloc(slot, task));
  f.inst(entry, spawn(t1));
  f.inst(entry, store(slot, use(t1)));
  f.inst(entry, load(x, slot, task));
  f.inst(entry, call(j2, "__vesk_thread_join", {use(x)}, IrType::i64()));
  f.inst(entry, spawn(t2));
  f.inst(entry, store(slot, use(t2)));
  f.term(entry, ret());
  Body main = f.take();
  for (LocalId k : {t, t1, t2}) set_kind(main, k, DropKind::ThreadFree);
  Module m = module_of({std::move(main)});
  ASSERT_TRUE(auto_drop(m));
  // The held temporary (slot 8) and the variable (slot 3) go at the return;
  // the variable's first task goes before the second replaces it.
  const std::string spawned =
      "callee: \"__vesk_thread_spawn\", args: [Const(FunPtr(\"entry\"), Ptr(I8)), "
      "Const(Null, Ptr(I8))], ret_ty: Ptr(Struct(\"__VeskTask\")) }\n";
  EXPECT_EQ(show(m.functions[0]),
            "entry_0:\n"
            "  StackAlloc { dest: Local(LocalId(8)), ty: Ptr(Struct(\"__VeskTask\")) }\n"
            "  Store { dest_ptr: Local(LocalId(8)), value: Const(Null, Ptr(Struct(\"__VeskTask\"))) }\n"
            "  Call { dest: Some(Local(LocalId(0))), " +
                spawned +
                "  Drop { place: Local(LocalId(8)) }\n"
                "  Store { dest_ptr: Local(LocalId(8)), value: Use(Local(LocalId(0))) }\n"
                "  Call { dest: Some(Local(LocalId(1))), callee: \"__vesk_thread_join\", args: "
                "[Use(Local(LocalId(0)))], ret_ty: I64 }\n"
                "  Cast { dest: Local(LocalId(2)), value: Use(Local(LocalId(1))), ty: Ptr(I8) }\n"
                "  Call { dest: None, callee: \"printf\", args: [Const(Str(\"%s\\n\"), Ptr(I8)), "
                "Use(Local(LocalId(2)))], ret_ty: I32 }\n"
                "  StackAlloc { dest: Local(LocalId(3)), ty: Ptr(Struct(\"__VeskTask\")) }\n"
                "  Store { dest_ptr: Local(LocalId(3)), value: Const(Null, Ptr(Struct(\"__VeskTask\"))) }\n"
                "  Call { dest: Some(Local(LocalId(4))), " +
                spawned +
                "  Drop { place: Local(LocalId(3)) }\n"
                "  Store { dest_ptr: Local(LocalId(3)), value: Use(Local(LocalId(4))) }\n"
                "  Load { dest: Local(LocalId(6)), src_ptr: Local(LocalId(3)), ty: Ptr(Struct(\"__VeskTask\")) }\n"
                "  Call { dest: Some(Local(LocalId(7))), callee: \"__vesk_thread_join\", args: "
                "[Use(Local(LocalId(6)))], ret_ty: I64 }\n"
                "  Call { dest: Some(Local(LocalId(5))), " +
                spawned +
                "  Drop { place: Local(LocalId(3)) }\n"
                "  Store { dest_ptr: Local(LocalId(3)), value: Use(Local(LocalId(5))) }\n"
                "  Drop { place: Local(LocalId(8)) }\n"
                "  Drop { place: Local(LocalId(3)) }\n"
                "  -> Return(None)\n");
}

// Temporaries that someone else holds or that live past their block stay.
TEST(AutoDropTemporaries, HeldOrLongLivedTemporariesAreLeftToTheirHolder) {
  enum class Use { Returned, Stored, PassedToUser, PushedRaw, ReadInAnotherBlock, Unused };
  struct Case {
    const char* what;
    Use use_kind;
    bool dropped;
  } cases[] = {
      {"returned", Use::Returned, false},
      {"stored", Use::Stored, false},
      {"passed to a function that may keep it", Use::PassedToUser, false},
      {"taken over by an array", Use::PushedRaw, false},
      {"read in another block (held in a slot instead)", Use::ReadInAnotherBlock, false},
      {"never read", Use::Unused, true},
  };
  for (const Case& c : cases) {
    FnBuilder f("f", c.use_kind == Use::Returned ? kStr : IrType::void_());
    LocalId t = f.temp(kStr), slot = f.var("s", IrType::ptr(kStr)), arr = f.temp(IrType::ptr(kStr));
    BlockId entry = f.block("entry"), next = f.block("next");
    f.inst(entry, call(t, "__vesk_str_dup", {text("a")}, kStr));
    f.term(entry, jump(next));
    f.term(next, ret());
    switch (c.use_kind) {
      case Use::Returned: f.term(entry, ret(use(t))); break;
      case Use::Stored: f.inst(entry, store(slot, use(t))); break;
      case Use::PassedToUser: f.inst(entry, call(std::nullopt, "keep", {use(t)}, IrType::void_())); break;
      case Use::PushedRaw:
        f.inst(entry, call(arr, "__vesk_array_push_raw", {use(arr), use(t)}, IrType::ptr(kStr)));
        break;
      case Use::ReadInAnotherBlock: f.inst(next, call(std::nullopt, "printf", {use(t)}, IrType::i32())); break;
      case Use::Unused: break;
    }
    Body body = f.take();
    set_kind(body, t, DropKind::Free);
    Module m = module_of({std::move(body)});
    ASSERT_TRUE(auto_drop(m)) << c.what;
    std::string shown = show(m.functions[0]);
    EXPECT_EQ(shown.find("Drop { place: Local(LocalId(0)) }") != std::string::npos, c.dropped) << c.what << "\n"
                                                                                               << shown;
  }
}

}  // namespace
}  // namespace vevez::ir::passes::test

namespace vevez::ir::passes::test {
namespace {

// for (x in f()) { print(x) }: the array is read in the loop's blocks, so it
// is kept in a slot of its own, released before the slot is refilled and at
// the return.
TEST(AutoDropTemporaries, TemporariesReadInOtherBlocksAreHeldInASlotUntilTheReturn) {
  const IrType ints = IrType::ptr(IrType::i32());
  FnBuilder f("main");
  LocalId arr = f.temp(ints), n = f.temp(IrType::i64()), elem = f.temp(ints);
  BlockId entry = f.block("entry"), loop = f.block("loop"), done = f.block("done");
  f.inst(entry, call(arr, "__vesk_map_si_values", {}, ints)).term(entry, jump(loop));
  f.inst(loop, call(n, "__vesk_array_len", {use(arr)}, IrType::i64()));
  f.inst(loop, Inst::Gep{loc(elem), loc(arr), use(n), IrType::i32()});
  f.term(loop, branch(i1(true), loop, done));
  f.term(done, ret());
  Body body = f.take();
  set_kind(body, arr, DropKind::ArrayFreeData);
  Module m = module_of({std::move(body)});
  ASSERT_TRUE(auto_drop(m));
  EXPECT_EQ(show(m.functions[0]),
            "entry_0:\n"
            "  StackAlloc { dest: Local(LocalId(3)), ty: Ptr(I32) }\n"
            "  Store { dest_ptr: Local(LocalId(3)), value: Const(Null, Ptr(I32)) }\n"
            "  Call { dest: Some(Local(LocalId(0))), callee: \"__vesk_map_si_values\", args: [], ret_ty: Ptr(I32) }\n"
            "  Drop { place: Local(LocalId(3)) }\n"
            "  Store { dest_ptr: Local(LocalId(3)), value: Use(Local(LocalId(0))) }\n"
            "  -> Jump(BlockId(1))\n"
            "loop_1:\n"
            "  Call { dest: Some(Local(LocalId(1))), callee: \"__vesk_array_len\", args: [Use(Local(LocalId(0)))], "
            "ret_ty: I64 }\n"
            "  Gep { dest: Local(LocalId(2)), base: Local(LocalId(0)), index: Use(Local(LocalId(1))), elem_ty: I32 }\n"
            "  -> Branch { cond: Const(Bool(true), I1), then_bb: BlockId(1), else_bb: BlockId(2) }\n"
            "done_2:\n"
            "  Drop { place: Local(LocalId(3)) }\n"
            "  -> Return(None)\n");
  EXPECT_EQ(m.functions[0].local(LocalId{3}).drop_kind, DropKind::ArrayFreeData);
}

}  // namespace
}  // namespace vevez::ir::passes::test

namespace vevez::ir::passes::test {
namespace {

// auto f = make(); f(1) on a closure record nobody holds: filling in the
// record and calling through it leave it with its maker, so it goes after the
// call; a pointer answer may be one of its captures, so then it stays to the
// return; handed on as an argument it is lent (a callee that keeps it takes a
// reference of its own), so it is held to the return too.
TEST(AutoDropTemporaries, ClosureRecordsCalledThroughAreReleasedByTheirMaker) {
  const IrType rec_ty = IrType::ptr(IrType::struct_("__Closure"));
  enum class Call { IntAnswer, PointerAnswer, PassedOn };
  struct Case {
    const char* what;
    Call call_kind;
    const char* after_call;  // what follows the indirect call
  } cases[] = {
      {"int answer", Call::IntAnswer, "  Drop { place: Local(LocalId(0)) }\n  -> Return(None)\n"},
      {"pointer answer", Call::PointerAnswer, "  Drop { place: Local(LocalId(2)) }\n  -> Return(None)\n"},
      {"passed on", Call::PassedOn, "  Drop { place: Local(LocalId(2)) }\n  -> Return(None)\n"},
  };
  for (const Case& c : cases) {
    FnBuilder f("main");
    LocalId rec = f.temp(rec_ty);
    const IrType answer_ty = c.call_kind == Call::PointerAnswer ? kStr : IrType::i32();
    LocalId answer = f.temp(answer_ty);
    BlockId entry = f.block("entry");
    f.inst(entry, call(rec, "malloc", {Operand::constant(Const::int_(24), IrType::i64())}, rec_ty));
    f.inst(entry, store(rec, Operand::constant(Const::fun_ptr("__lambda_0"), IrType::ptr(IrType::void_()))));
    std::vector<Operand> args;
    if (c.call_kind == Call::PassedOn) args.push_back(use(rec));
    f.inst(entry, Inst::CallIndirect{loc(answer), loc(rec), std::move(args), answer_ty});
    f.term(entry, ret());
    Body body = f.take();
    set_kind(body, rec, DropKind::ClosureRelease);
    Module m = module_of({std::move(body)});
    ASSERT_TRUE(auto_drop(m)) << c.what;
    std::string shown = show(m.functions[0]);
    const size_t at = shown.find("CallIndirect");
    ASSERT_NE(at, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.find('\n', at) + 1), c.after_call) << c.what << "\n" << shown;
  }
}

}  // namespace
}  // namespace vevez::ir::passes::test

namespace vevez::ir::passes::test {
namespace {

// exec(["a"]): the literal's data address inside a new block owns the block;
// filled in and read only by a copying call, it is released at the return.
TEST(AutoDropTemporaries, ArrayLiteralsOnlyReadAreReleasedAtTheReturn) {
  const IrType strs = IrType::ptr(kStr);
  FnBuilder f("main");
  LocalId raw = f.temp(kStr), data = f.temp(strs), s = f.temp(kStr), slot = f.temp(IrType::ptr(kStr));
  BlockId entry = f.block("entry");
  f.inst(entry, call(raw, "__vesk_prelude_alloc", {Operand::constant(Const::int_(16), IrType::i64())}, kStr));
  f.inst(entry, Inst::Gep{loc(data), loc(raw), Operand::constant(Const::int_(8), IrType::i64()), IrType::i8()});
  f.inst(entry, call(s, "__vesk_str_dup", {text("a")}, kStr));
  f.inst(entry, Inst::Gep{loc(slot), loc(data), Operand::constant(Const::int_(0), IrType::i64()), kStr});
  f.inst(entry, store(slot, use(s)));
  f.inst(entry, call(std::nullopt, "__vesk_proc_exec", {use(data)}, IrType::str()));
  f.term(entry, ret());
  Body body = f.take();
  set_kind(body, data, DropKind::ArrayFreePtr);
  set_kind(body, s, DropKind::Free);
  Module m = module_of({std::move(body)});
  ASSERT_TRUE(auto_drop(m));
  const std::string shown = show(m.functions[0]);
  // Held in a slot of its own from its address on, released once at the return.
  EXPECT_NE(shown.find("Store { dest_ptr: Local(LocalId(4)), value: Use(Local(LocalId(1))) }"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("  Drop { place: Local(LocalId(4)) }\n  -> Return(None)\n"), std::string::npos) << shown;
  // The element now belongs to the array.
  EXPECT_EQ(shown.find("Drop { place: Local(LocalId(2)) }"), std::string::npos) << shown;
  EXPECT_EQ(m.functions[0].local(LocalId{4}).drop_kind, DropKind::ArrayFreePtr);
}

}  // namespace
}  // namespace vevez::ir::passes::test

namespace vevez::ir::passes::test {
namespace {

// ch.send(w + "!"): the channel keeps its own copy of the text, so the
// concatenation goes right after the send.
TEST(AutoDropTemporaries, StringsSentOnAChannelAreReleasedAfterTheSend) {
  const IrType chan = IrType::ptr(IrType::struct_("__VeskChan"));
  FnBuilder f("main");
  LocalId ch = f.temp(chan), s = f.temp(kStr);
  BlockId entry = f.block("entry");
  f.inst(entry, call(ch, "__vesk_chan_new", {}, chan));
  f.inst(entry, call(s, "__vesk_str_concat", {text("w"), text("!")}, kStr));
  f.inst(entry, call(std::nullopt, "__vesk_chan_send_str", {use(ch), use(s)}, IrType::void_()));
  f.term(entry, ret());
  Body body = f.take();
  set_kind(body, s, DropKind::Free);
  Module m = module_of({std::move(body)});
  ASSERT_TRUE(auto_drop(m));
  const std::string shown = show(m.functions[0]);
  EXPECT_NE(shown.find("ret_ty: Void }\n  Drop { place: Local(LocalId(1)) }\n  -> Return(None)"), std::string::npos)
      << shown;
}

}  // namespace
}  // namespace vevez::ir::passes::test
