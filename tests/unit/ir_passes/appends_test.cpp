#include <functional>
#include <string>

#include "ir/passes/auto_drop.h"
#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

const IrType kStr = IrType::str();

Operand text(const char* s) { return Operand::constant(Const::str(s), kStr); }

// A string variable given a new text, then `s = s + "${k},"` as the lowering
// writes it: load the old text, format the piece, concatenate, store.
struct Append {
  FnBuilder f{"main"};
  LocalId slot = f.var("s", IrType::ptr(kStr));
  LocalId first = f.temp(kStr), old = f.temp(kStr), k = f.temp(IrType::i32()), piece = f.temp(kStr),
          joined = f.temp(kStr);
  BlockId entry = f.block("entry");

  Append() {
    f.inst(entry, alloc(slot, kStr));
    f.inst(entry, call(first, "__vesk_str_dup", {text("r:")}, kStr));
    f.inst(entry, store(slot, use(first)));
    f.inst(entry, load(old, slot, kStr));
    f.inst(entry, Inst::Assign{loc(k), Operand::constant(Const::int_(7), IrType::i32())});
  }
  void interp() { f.inst(entry, call(piece, "__vesk_interp", {text("%d,"), use(k)}, kStr)); }
  void concat(Operand rhs) { f.inst(entry, call(joined, "__vesk_str_concat", {use(old), std::move(rhs)}, kStr)); }
  Module finish(const std::function<void(FnBuilder&, BlockId)>& more = {}) {
    f.inst(entry, store(slot, use(joined)));
    if (more) more(f, entry);
    f.term(entry, ret());
    Body main = f.take();
    set_kind(main, first, DropKind::Free);
    set_kind(main, piece, DropKind::Free);
    set_kind(main, joined, DropKind::Free);
    return module_of({std::move(main)});
  }
};

// The interpolation is formatted onto the end of the variable's own text:
// no text of its own, no concatenation, and the old text is not released.
TEST(AutoDropAppends, AnInterpolationAppendedToAnOwnedVariableGrowsItInPlace) {
  Append a;
  a.interp();
  a.concat(use(a.piece));
  Module m = a.finish();
  ASSERT_TRUE(auto_drop(m));
  EXPECT_TRUE(verify_module(m)) << show(m.functions[0]);
  EXPECT_EQ(show(m.functions[0]),
            "entry_0:\n"
            "  StackAlloc { dest: Local(LocalId(0)), ty: Ptr(I8) }\n"
            "  Store { dest_ptr: Local(LocalId(0)), value: Const(Null, Ptr(I8)) }\n"
            "  Call { dest: Some(Local(LocalId(1))), callee: \"__vesk_str_dup\", args: [Const(Str(\"r:\"), Ptr(I8))], "
            "ret_ty: Ptr(I8) }\n"
            "  Drop { place: Local(LocalId(0)) }\n"
            "  Store { dest_ptr: Local(LocalId(0)), value: Use(Local(LocalId(1))) }\n"
            "  Load { dest: Local(LocalId(2)), src_ptr: Local(LocalId(0)), ty: Ptr(I8) }\n"
            "  Assign { dest: Local(LocalId(3)), value: Const(Int(7), I32) }\n"
            "  Call { dest: Some(Local(LocalId(5))), callee: \"__vesk_str_append_fmt\", args: [Use(Local(LocalId(2))), "
            "Const(Str(\"%d,\"), Ptr(I8)), Use(Local(LocalId(3)))], ret_ty: Ptr(I8) }\n"
            "  Store { dest_ptr: Local(LocalId(0)), value: Use(Local(LocalId(5))) }\n"
            "  Drop { place: Local(LocalId(0)) }\n"
            "  -> Return(None)\n");
}

// Where the old text or the piece is still read elsewhere, or the variable
// does not own its text alone, the concatenation and the release stay.
TEST(AutoDropAppends, OnlyATextTheVariableAloneOwnsAndNothingElseReadsGrows) {
  struct Case {
    const char* what;
    bool interp;
    std::function<void(FnBuilder&, BlockId, const Append&)> more;
    const char* callee;
    bool released_before_store;
  } cases[] = {
      {"a plain piece", false, nullptr, "__vesk_str_append", false},
      {"an interpolation also printed", true,
       [](FnBuilder& f, BlockId e, const Append& a) {
         f.inst(e, call(std::nullopt, "printf", {text("%s"), use(a.piece)}, IrType::i32()));
       },
       "__vesk_str_append", false},
      {"the old text read again", true,
       [](FnBuilder& f, BlockId e, const Append& a) {
         f.inst(e, call(std::nullopt, "printf", {text("%s"), use(a.old)}, IrType::i32()));
       },
       "__vesk_str_concat", true},
      {"the variable also given a borrowed text", true,
       [](FnBuilder& f, BlockId e, const Append& a) {
         LocalId p = f.param(kStr, "p");
         f.inst(e, store(a.slot, use(p)));
       },
       "__vesk_str_concat", false},
      {"the variable's text stored elsewhere", true,
       [](FnBuilder& f, BlockId e, const Append& a) {
         LocalId held = f.var("t", IrType::ptr(kStr)), x = f.temp(kStr);
         f.inst(e, alloc(held, kStr)).inst(e, load(x, a.slot, kStr)).inst(e, store(held, use(x)));
         f.inst(e, call(std::nullopt, "keep", {use(x)}, IrType::void_()));
       },
       "__vesk_str_concat", false},
  };
  for (const Case& c : cases) {
    Append a;
    if (c.interp) a.interp();
    a.concat(c.interp ? use(a.piece) : text("end"));
    Module m = a.finish([&](FnBuilder& f, BlockId e) {
      if (c.more) c.more(f, e, a);
    });
    ASSERT_TRUE(auto_drop(m)) << c.what;
    const std::string shown = show(m.functions[0]);
    EXPECT_NE(shown.find(std::string("callee: \"") + c.callee + "\", args: [Use(Local(LocalId(2)))"), std::string::npos)
        << c.what << "\n"
        << shown;
    const std::string before_store =
        "  Drop { place: Local(LocalId(0)) }\n  Store { dest_ptr: Local(LocalId(0)), "
        "value: Use(Local(LocalId(5))) }";
    EXPECT_EQ(shown.find(before_store) != std::string::npos, c.released_before_store) << c.what << "\n" << shown;
  }
}

// `s = s + xs[0] + ";"` as the lowering writes it, the old text loaded before
// the bounds check of the index: load, check, copy of the element,
// concatenation of the copy, concatenation of the separator, store.
struct Chain {
  IrType strs = IrType::ptr(kStr);
  FnBuilder f{"main"};
  LocalId xs = f.param(strs, "xs");
  LocalId slot = f.var("s", IrType::ptr(kStr));
  LocalId first = f.temp(kStr), old = f.temp(kStr), h = f.temp(IrType::ptr(IrType::i64())), n = f.temp(IrType::i64());
  LocalId ok = f.temp(IrType::i1()), at = f.temp(IrType::ptr(kStr)), elem = f.temp(kStr), copy = f.temp(kStr);
  LocalId inner = f.temp(kStr), joined = f.temp(kStr), again = f.temp(kStr);
  BlockId entry = f.block("entry"), fail = f.block("bounds_fail"), pass = f.block("bounds_ok");

  Module build(bool read_between, bool inner_printed) {
    f.inst(entry, alloc(slot, kStr));
    f.inst(entry, call(first, "__vesk_str_dup", {text("r:")}, kStr));
    f.inst(entry, store(slot, use(first)));
    f.inst(entry, load(old, slot, kStr));
    f.inst(entry, Inst::Gep{loc(h), loc(xs), Operand::constant(Const::int_(-1), IrType::i64()), IrType::i64()});
    f.inst(entry, load(n, h, IrType::i64()));
    f.inst(entry, Inst::BinOp{loc(ok), IrBinOp::Lt, Operand::constant(Const::int_(0), IrType::i64()), use(n)});
    f.term(entry, branch(use(ok), pass, fail));
    f.inst(fail, call(std::nullopt, "__vesk_bounds_fail",
                      {Operand::constant(Const::int_(0), IrType::i64()), use(n), text("main")}, IrType::void_()));
    f.term(fail, jump(pass));
    f.inst(pass, Inst::Gep{loc(at), loc(xs), Operand::constant(Const::int_(0), IrType::i64()), kStr});
    f.inst(pass, load(elem, at, kStr));
    f.inst(pass, call(copy, "__vesk_str_dup", {use(elem)}, kStr));
    f.inst(pass, call(inner, "__vesk_str_concat", {use(old), use(copy)}, kStr));
    if (inner_printed) f.inst(pass, call(std::nullopt, "printf", {text("%s"), use(inner)}, IrType::i32()));
    Operand last = text(";");
    if (read_between) {
      f.inst(pass, load(again, slot, kStr));
      last = use(again);
    }
    f.inst(pass, call(joined, "__vesk_str_concat", {use(inner), last}, kStr));
    f.inst(pass, store(slot, use(joined)));
    f.term(pass, ret());
    Body main = f.take();
    for (LocalId x : {first, copy, inner, joined}) set_kind(main, x, DropKind::Free);
    return module_of({std::move(main)});
  }
};

// Each piece is appended to the variable's own text in turn; the element is
// read where it is, without a copy, and neither the old text nor the inner
// one is released.
TEST(AutoDropAppends, AChainOfConcatenationsGrowsTheVariableOncePerPiece) {
  Chain c;
  Module m = c.build(false, false);
  ASSERT_TRUE(auto_drop(m));
  EXPECT_TRUE(verify_module(m)) << show(m.functions[0]);
  const std::string shown = show(m.functions[0]);
  EXPECT_EQ(shown.find("__vesk_str_concat"), std::string::npos) << shown;
  EXPECT_NE(shown.find("callee: \"__vesk_str_append\", args: [Use(Local(LocalId(3))), Use(Local(LocalId(8)))]"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("callee: \"__vesk_str_append\", args: [Use(Local(LocalId(10))), Const(Str(\";\"), Ptr(I8))]"),
            std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("args: [Use(Local(LocalId(8)))]"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Drop { place: Local(LocalId(10)) }"), std::string::npos) << shown;
}

// The variable read again inside the chain (`s = s + x + s`), or an inner
// text read elsewhere: each concatenation makes a new text, as written.
TEST(AutoDropAppends, AChainThatReadsTheVariableOrKeepsAnInnerTextStaysAsWritten) {
  for (auto [read_between, inner_printed] : {std::pair{true, false}, std::pair{false, true}}) {
    Chain c;
    Module m = c.build(read_between, inner_printed);
    ASSERT_TRUE(auto_drop(m));
    EXPECT_TRUE(verify_module(m)) << show(m.functions[0]);
    const std::string shown = show(m.functions[0]);
    EXPECT_EQ(shown.find("__vesk_str_append"), std::string::npos) << shown;
    EXPECT_NE(shown.find("callee: \"__vesk_str_concat\", args: [Use(Local(LocalId(3)))"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace vevez::ir::passes::test
