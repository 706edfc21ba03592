// Who releases a value that changed hands: a variable a value moved into,
// and the caller of a function of another module.
#include "ir/passes/auto_drop.h"
#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

const IrType kStr = IrType::str();
const IrType kStrSlot = IrType::ptr(IrType::str());

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// a = dup(); b = a; [c = b;] [b = "lit" borrowed]; printf(b or c). The
// slots a value left are nulled, so releasing them too frees nothing twice.
TEST(AutoDropMoves, AVariableAValueMovedIntoReleasesIt) {
  struct Case {
    const char* what;
    bool chain;
    bool borrowed_too;
    bool b_released;
    bool c_released;
  } cases[] = {
      {"moved once: the receiver releases it", false, false, true, false},
      {"moved on: the last receiver releases it", true, false, true, true},
      {"the receiver also holds a borrowed value: it releases nothing", false, true, false, false},
  };
  for (const Case& c : cases) {
    FnBuilder f("main");
    LocalId a = f.var("a", kStrSlot), b = f.var("b", kStrSlot), cc = f.var("c", kStrSlot);
    LocalId made = f.temp(kStr), ab = f.temp(kStr), bc = f.temp(kStr), shown = f.temp(kStr);
    BlockId entry = f.block("entry");
    f.inst(entry, alloc(a, kStr)).inst(entry, alloc(b, kStr)).inst(entry, alloc(cc, kStr));
    f.inst(entry, call(made, "__vesk_str_dup", {null_of(kStr)}, kStr)).inst(entry, store(a, use(made)));
    f.inst(entry, load(ab, a, kStr)).inst(entry, store(b, use(ab)));
    if (c.chain) f.inst(entry, load(bc, b, kStr)).inst(entry, store(cc, use(bc)));
    if (c.borrowed_too) f.inst(entry, store(b, Operand::constant(Const::str("lit"), kStr)));
    f.inst(entry, load(shown, c.chain ? cc : b, kStr));
    f.inst(entry, call(std::nullopt, "printf", {use(shown)}, IrType::i32()));
    f.term(entry, ret());
    Body main = f.take();
    set_kind(main, made, DropKind::Free);
    Module m = module_of({std::move(main)});
    ASSERT_TRUE(auto_drop(m)) << c.what;
    const std::string text = show(m.functions[0]);
    const std::string a_nulled =
        "Store { dest_ptr: Local(LocalId(1)), value: Use(Local(LocalId(4))) }\n"
        "  Store { dest_ptr: Local(LocalId(0)), value: Const(Null, Ptr(I8)) }";
    EXPECT_NE(text.find(a_nulled), std::string::npos) << c.what << "\n" << text;
    EXPECT_EQ(count(text, "Drop { place: Local(LocalId(1)) }") > 0, c.b_released) << c.what << "\n" << text;
    EXPECT_EQ(count(text, "Drop { place: Local(LocalId(2)) }") > 0, c.c_released) << c.what << "\n" << text;
    if (c.chain) {
      const std::string b_nulled =
          "Store { dest_ptr: Local(LocalId(2)), value: Use(Local(LocalId(5))) }\n"
          "  Store { dest_ptr: Local(LocalId(1)), value: Const(Null, Ptr(I8)) }";
      EXPECT_NE(text.find(b_nulled), std::string::npos) << text;
    }
    EXPECT_TRUE(verify_module(m)) << c.what;
  }
}

// h(Box::Full(2)) through a closure: the enum argument is only lent to the
// lambda, so it goes right after an int answer; a pointer answer may be the
// argument itself, and then it is left alone.
TEST(AutoDropMoves, ArgumentsOfALambdaCallAreLentUnlessTheAnswerMayPointIntoThem) {
  const IrType rec_ty = IrType::ptr(IrType::struct_("__Closure"));
  const IrType enum_ty = IrType::ptr(IrType::struct_("__Enum"));
  for (bool pointer_answer : {false, true}) {
    FnBuilder f("main");
    LocalId rec = f.var("h", IrType::ptr(rec_ty)), callee = f.temp(rec_ty), arg = f.temp(enum_ty);
    const IrType answer_ty = pointer_answer ? enum_ty : IrType::i32();
    LocalId answer = f.temp(answer_ty);
    BlockId entry = f.block("entry");
    f.inst(entry, alloc(rec, rec_ty)).inst(entry, load(callee, rec, rec_ty));
    f.inst(entry, call(arg, "__vesk_enum_i", {Operand::constant(Const::int_(0), IrType::i32())}, enum_ty));
    f.inst(entry, Inst::CallIndirect{loc(answer), loc(callee), {use(arg)}, answer_ty});
    f.term(entry, ret());
    Body body = f.take();
    set_kind(body, arg, DropKind::EnumFree);
    Module m = module_of({std::move(body)});
    ASSERT_TRUE(auto_drop(m));
    const std::string text = show(m.functions[0]);
    EXPECT_EQ(count(text, "Drop { place: Local(LocalId(2)) }"), pointer_answer ? 0u : 1u) << text;
    if (!pointer_answer) {
      EXPECT_LT(text.find("CallIndirect"), text.find("Drop { place: Local(LocalId(2)) }")) << text;
    }
  }
}

// main calls `words.make` and `words.take` of another module.
TEST(AutoDropImports, CallersReleaseWhatImportedFunctionsHandBackAndLeaveWhatTheirSinksTake) {
  FnBuilder f("main");
  LocalId made = f.temp(kStr), given = f.temp(kStr), slot = f.var("s", kStrSlot), arg = f.temp(kStr);
  BlockId entry = f.block("entry");
  f.inst(entry, call(made, "make", {}, kStr));
  f.inst(entry, call(std::nullopt, "printf", {use(made)}, IrType::i32()));
  f.inst(entry, alloc(slot, kStr)).inst(entry, call(given, "make", {}, kStr)).inst(entry, store(slot, use(given)));
  f.inst(entry, load(arg, slot, kStr)).inst(entry, call(std::nullopt, "take", {use(arg)}, IrType::void_()));
  f.term(entry, ret());
  Module m = module_of({f.take()});

  ModuleFacts imported;
  imported["make"].returned_kind = DropKind::Free;
  imported["make"].returns_pointer = true;
  imported["take"].sink_positions = {0};
  auto own = auto_drop_module(m, false, imported);
  ASSERT_TRUE(own);
  const std::string text = show(m.functions[0]);
  // The printed temporary is released right after the print; the one handed
  // to the sink parameter is not released here at all.
  EXPECT_EQ(count(text, "Drop { place: Local(LocalId(0)) }"), 1u) << text;
  EXPECT_EQ(count(text, "Drop { place: Local(LocalId(2)) }"), 0u) << text;
  EXPECT_FALSE(m.functions[0].local(given).drop_kind) << text;
  // The facts handed back are this module's own functions only.
  ASSERT_EQ(own->size(), 1u);
  EXPECT_TRUE(own->contains("main"));

  // A function of the module itself hides an imported one of its name.
  FnBuilder local("make", kStr);
  BlockId oe = local.block("entry");
  local.term(oe, ret(Operand::constant(Const::str("lit"), kStr)));
  FnBuilder h("main");
  LocalId ht = h.temp(kStr);
  BlockId he = h.block("entry");
  h.inst(he, call(ht, "make", {}, kStr)).inst(he, call(std::nullopt, "printf", {use(ht)}, IrType::i32()));
  h.term(he, ret());
  Module shadowed = module_of({local.take(), h.take()});
  ASSERT_TRUE(auto_drop_module(shadowed, false, imported));
  EXPECT_EQ(show(shadowed.functions[1]).find("Drop"), std::string::npos) << show(shadowed.functions[1]);

  // Without the facts nothing is known of either callee: nothing is released.
  FnBuilder g("main");
  LocalId t = g.temp(kStr);
  BlockId e = g.block("entry");
  g.inst(e, call(t, "make", {}, kStr)).inst(e, call(std::nullopt, "printf", {use(t)}, IrType::i32()));
  g.term(e, ret());
  Module bare = module_of({g.take()});
  ASSERT_TRUE(auto_drop(bare));
  EXPECT_EQ(show(bare.functions[0]).find("Drop"), std::string::npos) << show(bare.functions[0]);
}

// f() { m = new map; [m = borrowed param;] return m }. What an owning
// variable holds is handed to f's caller, which releases it; a variable also
// given a borrowed value hands over nothing it may release.
TEST(AutoDropReturns, AVariableThatOnlyOwnsItsValuesHandsTheKindToTheCaller) {
  const IrType map_ty = IrType::ptr(IrType::struct_("__MapSS"));
  for (bool borrowed_too : {false, true}) {
    FnBuilder f("f", map_ty);
    LocalId q = f.param(map_ty, "q");
    LocalId slot = f.var("m", IrType::ptr(map_ty)), made = f.temp(map_ty), back = f.temp(map_ty);
    BlockId entry = f.block("entry");
    f.inst(entry, alloc(slot, map_ty)).inst(entry, call(made, "__vesk_map_ss_new", {}, map_ty));
    f.inst(entry, store(slot, use(made)));
    if (borrowed_too) f.inst(entry, store(slot, use(q)));
    f.inst(entry, load(back, slot, map_ty));
    f.term(entry, ret(use(back)));
    Body body = f.take();
    set_kind(body, made, DropKind::MapSsFree);

    // main: println(f(q)["k"]): the answer a lookup reads is held until the return.
    FnBuilder g("main");
    LocalId answer = g.temp(map_ty), value = g.temp(kStr);
    BlockId ge = g.block("entry");
    g.inst(ge, call(answer, "f", {null_of(map_ty)}, map_ty));
    g.inst(ge, call(value, "__vesk_map_ss_get", {use(answer), Operand::constant(Const::str("k"), kStr)}, kStr));
    g.inst(ge, call(std::nullopt, "printf", {use(value)}, IrType::i32()));
    g.term(ge, ret());
    Module m = module_of({std::move(body), g.take()});
    auto own = auto_drop_module(m, false, {});
    ASSERT_TRUE(own);
    const std::string text = show(m.functions[1]);
    if (borrowed_too) {
      EXPECT_FALSE(own->at("f").returned_kind) << show(m.functions[0]);
      EXPECT_EQ(text.find("Drop"), std::string::npos) << text;
    } else {
      EXPECT_EQ(own->at("f").returned_kind, DropKind::MapSsFree) << show(m.functions[0]);
      // The variable is not released at the return that hands it over (only
      // before it is first given a value).
      const std::string f_text = show(m.functions[0]);
      EXPECT_EQ(f_text.find("Drop", f_text.find("Load {")), std::string::npos) << f_text;
      // Released once, in a slot of its own, after the print.
      EXPECT_EQ(count(text, "Drop"), 2u) << text;
      EXPECT_LT(text.find("printf"), text.rfind("Drop")) << text;
    }
    EXPECT_TRUE(verify_module(m));
  }
}

}  // namespace
}  // namespace vevez::ir::passes::test
