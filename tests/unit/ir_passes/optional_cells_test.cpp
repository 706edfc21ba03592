/*
 * Checks when a variable holding a pointer to a heap cell is made the cell's owner by the drop
 * pass, and where its releases then go. A small module is built for one way of reading the cell,
 * the pass rewrites it in place, and the test looks at the variable's drop kind and at the printed
 * instructions. Those checks match local ids and instruction text literally, so the builder's
 * declaration order and the printer's format are part of the contract.
 */
#include "ir/passes/auto_drop.h"
#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

// A cell is itself a pointer, so a variable's slot is a pointer to a pointer: loading the slot
// gives the cell, and loading the cell gives the integer.
const IrType kCell = IrType::ptr(IrType::i32());

enum class Read { None, NullTest, Through, Copy, UserCall, UserRead, StoredElsewhere, Returned };

size_t count_of(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
  return n;
}

// fn main() { int? a = 9; <read a>; a = null }, the cell made for the store.
Module program(Read read) {
  FnBuilder f("main", read == Read::Returned ? kCell : IrType::void_());
  // Declaration order fixes the ids the test searches for: a is 0 and other is 4. A local added
  // before either one shifts them.
  LocalId a = f.var("a", IrType::ptr(kCell)), cell = f.temp(kCell), t = f.temp(kCell), r = f.temp(IrType::i1());
  LocalId other = f.var("b", IrType::ptr(kCell)), copy = f.temp(kCell), v = f.temp(IrType::i32());
  BlockId entry = f.block("entry");
  f.inst(entry, alloc(a, kCell)).inst(entry, alloc(other, kCell));
  f.inst(entry, Inst::Alloc{loc(cell), IrType::i32()})
      .inst(entry, store(cell, i32(9)))
      .inst(entry, store(a, use(cell)));
  // This load happens for every case, Read::None included, so loading the cell does not by itself
  // cost the variable its ownership; what is done with t decides.
  f.inst(entry, load(t, a, kCell));
  switch (read) {
    case Read::None: break;
    case Read::NullTest: f.binop(entry, r, IrBinOp::Eq, use(t), null_of(kCell)); break;
    case Read::Through: f.inst(entry, load(v, t, IrType::i32())); break;
    case Read::Copy:
      f.inst(entry, call(copy, "__vesk_cell_dup", {use(t), Operand::constant(Const::int_(4), IrType::i64())}, kCell));
      f.inst(entry, store(other, use(copy)));
      break;
    case Read::UserCall: f.inst(entry, call(copy, "keep", {use(t)}, kCell)); break;
    case Read::UserRead: f.inst(entry, call(v, "peek", {use(t)}, IrType::i32())); break;
    case Read::StoredElsewhere: f.inst(entry, store(other, use(t))); break;
    case Read::Returned: break;
  }
  f.inst(entry, store(a, null_of(kCell)));
  // For Returned, t was loaded before a was set to null, so releasing at that overwrite would hand
  // the caller a freed cell.
  f.term(entry, read == Read::Returned ? ret(use(t)) : ret());
  // keep hands its cell back (the caller may hold it past the variable);
  // peek only reads through it and tests it.
  FnBuilder k("keep", kCell);
  LocalId x = k.param(kCell, "x");
  k.term(k.block("entry"), ret(use(x)));
  FnBuilder p("peek", IrType::i32());
  LocalId y = p.param(kCell, "y"), w = p.temp(IrType::i32()), z = p.temp(IrType::i1());
  BlockId pe = p.block("entry");
  p.binop(pe, z, IrBinOp::Ne, use(y), null_of(kCell));
  p.inst(pe, load(w, y, IrType::i32()));
  p.term(pe, ret(use(w)));
  // main goes first because the test reads functions[0]; the two callees come along in every case,
  // called or not.
  return module_of({f.take(), k.take(), p.take()});
}

TEST(OptionalCells, AVariableOwnsItsCellOnlyWhenNothingElseCanHoldIt) {
  struct Case {
    const char* what;
    Read read;
    bool owned;
  } cases[] = {
      {"never read", Read::None, true},
      {"tested against null", Read::NullTest, true},
      {"read through", Read::Through, true},
      {"copied into a cell of another variable", Read::Copy, true},
      {"handed to a function that may keep it", Read::UserCall, false},
      {"lent to a function that only reads it", Read::UserRead, true},
      {"stored into another variable", Read::StoredElsewhere, false},
      {"returned", Read::Returned, false},
  };
  for (const Case& c : cases) {
    Module m = program(c.read);
    ASSERT_TRUE(auto_drop(m)) << c.what;
    const Body& main = m.functions[0];
    const std::string text = show(main);
    EXPECT_EQ(main.locals[0].drop_kind == DropKind::Free, c.owned) << c.what << "\n" << text;
    // Owned: released before each store (the first finds the slot's null)
    // and at the return.
    EXPECT_EQ(count_of(text, "Drop { place: Local(LocalId(0)) }"), c.owned ? 3u : 0u) << c.what << "\n" << text;
    // The first store into a writes the cell, not null, so this text can only match at the final
    // overwrite, with the release directly before it.
    EXPECT_EQ(
        text.find("Drop { place: Local(LocalId(0)) }\n  Store { dest_ptr: Local(LocalId(0)), value: Const(Null") !=
            std::string::npos,
        c.owned)
        << c.what << "\n"
        << text;
    // The copy is a cell of its own, released as the other variable's.
    if (c.read == Read::Copy) {
      EXPECT_EQ(count_of(text, "Drop { place: Local(LocalId(4)) }"), 2u) << text;
    }
  }
}

// With one cell in both slots, releasing through each variable would free it twice, so no Drop may
// appear for either.
TEST(OptionalCells, ACellStoredIntoTwoVariablesHasNoOwner) {
  FnBuilder f("main");
  LocalId a = f.var("a", IrType::ptr(kCell)), b = f.var("b", IrType::ptr(kCell)), cell = f.temp(kCell);
  BlockId entry = f.block("entry");
  f.inst(entry, alloc(a, kCell)).inst(entry, alloc(b, kCell));
  f.inst(entry, Inst::Alloc{loc(cell), IrType::i32()}).inst(entry, store(cell, i32(1)));
  f.inst(entry, store(a, use(cell))).inst(entry, store(b, use(cell)));
  f.term(entry, ret());
  Module m = module_of({f.take()});
  ASSERT_TRUE(auto_drop(m));
  EXPECT_EQ(show(m.functions[0]).find("Drop"), std::string::npos) << show(m.functions[0]);
}

}  // namespace
}  // namespace vevez::ir::passes::test
