// Releases of structs taken out of arrays, of the blocks a map lends its
// struct values in, and of array fields whose elements are owned one by one.
#include "ir/passes/auto_drop.h"
#include "passes_test_util.h"

namespace vevez::ir::passes::test {
namespace {

const IrType kItem = IrType::struct_("Item");
const IrType kItemPtr = IrType::ptr(kItem);
const IrType kItemRow = IrType::array(kItem, std::nullopt);

bool has(const std::string& shown, const std::string& part) { return shown.find(part) != std::string::npos; }

// Item last = xs.pop(); print(last.name): the popped struct is the caller's;
// its field addresses may be used anywhere later, so it is held in a slot
// and released with its fields at the return. Stored into a variable, it is
// that variable's to release instead.
TEST(AutoDropStructArrays, PoppedStructsReadThroughTheirFieldsAreReleasedAtTheReturn) {
  for (bool stored : {false, true}) {
    FnBuilder f("main");
    LocalId xs = f.temp(kItemRow), last = f.temp(kItemPtr), name_at = f.temp(IrType::ptr(IrType::str()));
    LocalId name = f.temp(IrType::str()), slot = f.var("keep", IrType::ptr(kItemPtr));
    BlockId entry = f.block("entry");
    f.inst(entry, alloc(slot, kItemPtr));
    f.inst(entry, call(last, "__vesk_array_pop_ptr", {use(xs)}, kItemPtr));
    f.inst(entry, Inst::GepField{loc(name_at), loc(last), "Item", 0, IrType::str()});
    f.inst(entry, load(name, name_at, IrType::str()));
    f.inst(entry, call(std::nullopt, "printf", {use(name)}, IrType::i32()));
    if (stored) f.inst(entry, store(slot, use(last)));
    f.term(entry, ret());
    Body body = f.take();
    set_kind(body, last, DropKind::GenFree);
    Module m = module_of({std::move(body)});
    ASSERT_TRUE(auto_drop(m));
    const std::string shown = show(m.functions[0]);
    // The slot the pass adds holds the struct from its pop on.
    const bool held = has(shown, "Store { dest_ptr: Local(LocalId(5)), value: Use(Local(LocalId(1))) }") &&
                      has(shown, "  Drop { place: Local(LocalId(5)) }\n  -> Return(None)\n");
    EXPECT_EQ(held, !stored) << shown;
    EXPECT_FALSE(has(shown, "Drop { place: Local(LocalId(1)) }")) << shown;
  }
}

// for (Account a in bank.values()) / dup(bank.values()): the block of
// pointers is the caller's, its structs stay the map's.
TEST(AutoDropStructArrays, BlocksOfAMapsStructValuesAreReleasedAfterTheirLastRead) {
  FnBuilder f("main");
  LocalId map = f.temp(IrType::ptr(IrType::struct_("__VeskMapSP"))), vals = f.temp(kItemRow);
  LocalId copy = f.temp(kItemRow);
  BlockId entry = f.block("entry");
  f.inst(entry, call(vals, "__vesk_map_sp_values", {use(map)}, kItemRow));
  f.inst(entry, call(copy, "__vesk_array_dup_structs",
                     {use(vals), Operand::constant(Const::fun_ptr("__vesk_clone_Item"), IrType::ptr(IrType::void_()))},
                     kItemRow));
  f.term(entry, ret(use(copy)));
  Body body = f.take();
  body.ret = kItemRow;
  set_kind(body, vals, DropKind::ArrayFreeData);
  Module m = module_of({std::move(body)});
  ASSERT_TRUE(auto_drop(m));
  const std::string shown = show(m.functions[0]);
  EXPECT_TRUE(has(
      shown, "ret_ty: Array { elem: Struct(\"Item\"), len: None } }\n  Drop { place: Local(LocalId(1)) }\n  -> Return"))
      << shown;
}

// s.shapes = [...] on a struct on the stack: arrays of structs, of enum
// records, of any-value rows and of struct rows own their elements, so the
// replaced array goes with its elements.
TEST(AutoDropStructArrays, ReplacedArrayFieldsReleaseTheirOwnedElements) {
  struct Case {
    const char* what;
    IrType field;
    std::string release;
  } cases[] = {
      {"enum records", IrType::ptr(IrType::ptr(IrType::struct_("__Enum"))),
       "callee: \"__vesk_array_free_enums\", args: [Use(Local(LocalId(3)))]"},
      {"any-value rows", IrType::ptr(IrType::array(IrType::struct_("VeskAny"), std::nullopt)),
       "callee: \"__vesk_any_array_free_nested\", args: [Use(Local(LocalId(3)))]"},
      {"structs", kItemRow,
       "Load { dest: Local(LocalId(3)), src_ptr: Local(LocalId(1)), ty: Array { elem: Struct(\"Item\"), len: None } "
       "}\n  Drop { place: Local(LocalId(3)) }"},
      {"struct rows", IrType::ptr(kItemRow),
       "callee: \"__vesk_array_free_rows\", args: [Use(Local(LocalId(3))), Const(FunPtr(\"__vesk_drop_Item\")"},
  };
  for (const Case& c : cases) {
    FnBuilder f("main");
    LocalId st = f.var("s", IrType::ptr(IrType::struct_("S"))), at = f.temp(IrType::ptr(c.field));
    LocalId v = f.temp(c.field);
    BlockId b = f.block("entry");
    f.inst(b, alloc(st, IrType::struct_("S")));
    f.inst(b, Inst::GepField{loc(at), loc(st), "S", 1, c.field});
    f.inst(b, call(v, "__vesk_make", {}, c.field)).inst(b, store(at, use(v)));
    f.term(b, ret());
    Module m = module_of({f.take()});
    ASSERT_TRUE(auto_drop(m)) << c.what;
    const std::string shown = show(m.functions[0]);
    EXPECT_TRUE(has(shown, c.release)) << c.what << "\n" << shown;
  }
}

// make()[0].name and mk().len(): an array of structs or of any-values that a
// call returns and no variable holds goes after its last read, with its
// elements.
TEST(AutoDropStructArrays, ReturnedStructArraysReadOnceAreReleasedAfterTheRead) {
  const IrType rows[] = {kItemRow, IrType::array(IrType::struct_("VeskAny"), std::nullopt)};
  for (const IrType& row : rows) {
    FnBuilder f("main");
    LocalId xs = f.temp(row), n = f.temp(IrType::i64());
    BlockId entry = f.block("entry");
    f.inst(entry, call(xs, "make", {}, row));
    f.inst(entry, call(n, "__vesk_array_len", {use(xs)}, IrType::i64()));
    f.term(entry, ret());
    Body body = f.take();
    set_kind(body, xs, DropKind::ArrayFreeStructs);
    Module m = module_of({std::move(body)});
    ASSERT_TRUE(auto_drop(m));
    const std::string shown = show(m.functions[0]);
    EXPECT_TRUE(has(shown, "ret_ty: I64 }\n  Drop { place: Local(LocalId(0)) }\n  -> Return(None)")) << shown;
  }
}

// mk()[1]: when an element address of an any-value array that a call
// returns is taken, the array is released once, at the return.
TEST(AutoDropStructArrays, ReturnedAnyArraysAreReleasedOnce) {
  const IrType any_row = IrType::array(IrType::struct_("VeskAny"), std::nullopt);
  const IrType record = IrType::ptr(IrType::struct_("VeskAny"));
  FnBuilder f("main");
  LocalId xs = f.temp(any_row), at = f.temp(IrType::ptr(record)), r = f.temp(record);
  BlockId entry = f.block("entry");
  f.inst(entry, call(xs, "mk", {}, any_row));
  f.inst(entry, Inst::Gep{loc(at), loc(xs), Operand::constant(Const::int_(1), IrType::i64()), record});
  f.inst(entry, Inst::Load{loc(r), loc(at), record});
  f.term(entry, ret());
  Body body = f.take();
  set_kind(body, xs, DropKind::ArrayFreeStructs);
  Module m = module_of({std::move(body)});
  ASSERT_TRUE(auto_drop(m));
  const std::string shown = show(m.functions[0]);
  EXPECT_TRUE(has(shown, "Store { dest_ptr: Local(LocalId(3)), value: Use(Local(LocalId(0))) }")) << shown;
  EXPECT_TRUE(has(shown, "Drop { place: Local(LocalId(3)) }\n  -> Return(None)")) << shown;
}

// An array of struct rows that no variable holds (a copy passed straight to
// a reader) goes after its last read, row by row with the struct's drop.
TEST(AutoDropStructArrays, TemporaryStructRowsAreReleasedWithTheirStructs) {
  const IrType rows = IrType::ptr(kItemRow);
  FnBuilder f("main");
  LocalId src = f.temp(rows), copy = f.temp(rows), n = f.temp(IrType::i64());
  BlockId entry = f.block("entry");
  f.inst(entry,
         call(copy, "__vesk_array_dup_rows",
              {use(src), Operand::constant(Const::fun_ptr("__vesk_clone_Item"), IrType::ptr(IrType::void_()))}, rows));
  f.inst(entry, call(n, "__vesk_array_len", {use(copy)}, IrType::i64()));
  f.term(entry, ret());
  Body body = f.take();
  set_kind(body, copy, DropKind::ArrayFreeStructs);
  Module m = module_of({std::move(body)});
  ASSERT_TRUE(auto_drop(m));
  const std::string shown = show(m.functions[0]);
  EXPECT_TRUE(has(shown,
                  "ret_ty: I64 }\n  Call { dest: None, callee: \"__vesk_array_free_rows\", args: "
                  "[Use(Local(LocalId(1))), Const(FunPtr(\"__vesk_drop_Item\")"))
      << shown;
}

}  // namespace
}  // namespace vevez::ir::passes::test
