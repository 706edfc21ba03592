/*
 * Checks the text of whole modules: header, external declarations, types, globals, symbol names,
 * the program entry and text constants. The tests build a Module by hand, print it with
 * print_module(), and compare exact parts of the result; most then pass it to the assembler. One
 * test uses print_module_to(), which hands out the same text in pieces through a callback. The
 * order in which locals and blocks are created matters, since their numbers appear in the expected
 * text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ir/llvm/printer.h"
#include "ir/llvm/text.h"
#include "llvm_check.h"

namespace vevez::ir::llvm {
namespace {

// The smallest complete program: a void `main` with one call. It lists no externs, so the
// declaration of printf has to come from the printer itself.
Module hello_module() {
  Module m("hello");
  Body main(0, "main", IrType::void_(), false);
  main.exported = true;
  BlockId entry = main.new_block("entry");
  main.push_inst(
      entry,
      Inst::Call{
          std::nullopt, "printf", {Operand::constant(Const::str("Hello, world!\n"), IrType::str())}, IrType::i32()},
      std::nullopt);
  main.set_terminator(entry, Terminator::Return{});
  m.functions.push_back(std::move(main));
  return m;
}

TEST(PrintModule, HelloIsValidIr) {
  std::string text = print_module(hello_module(), {});
  // A `main` without parameters is printed with the C signature, and its first act is to hand the
  // arguments to the runtime. They are named %__argc and %__argv, which can't clash with the %vN
  // names of locals.
  EXPECT_NE(text.find("define i32 @main(i32 %__argc, ptr %__argv) {\nentry_0:\n"
                      "  call void @__vesk_set_args(i32 %__argc, ptr %__argv)\n"),
            std::string::npos)
      << text;
  std::string id = std::to_string(string_constant_id("Hello, world!\n"));
  // The IR function returns void, but the C entry point returns an int, so its plain Return prints
  // as `ret i32 0`.
  EXPECT_NE(text.find("  call i32 (ptr, ...) @printf(ptr @str_" + id + ")\n  ret i32 0\n}\n"), std::string::npos);
  // The array length counts bytes: 13 for the visible text, 1 for the line break and 1 for the
  // closing NUL make 15.
  EXPECT_NE(
      text.find("@str_" + id + " = private unnamed_addr constant [15 x i8] c\"Hello, world!\\0A\\00\", align 1\n"),
      std::string::npos);
  EXPECT_VALID_IR(text);
}

// Used inside EXPECT_TRUE, which prints only the expression, so callers add `<< text` to see the
// module on failure.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

Operand i32c(int v) { return Operand::constant(Const::int_(v), IrType::i32()); }

// sum of 1..n in a loop, then a branch on the result.
Body loop_function() {
  Body f(1, "sum_to", IrType::i64(), false);
  LocalId n = f.new_local(IrType::i32(), "n", 1);
  f.params.push_back(n);
  LocalId i = f.new_local(IrType::i64(), std::nullopt, 0);
  LocalId acc = f.new_local(IrType::i64(), std::nullopt, 0);
  // i1 and acc1 hold the values for the next round. SSA allows one definition per local, so the
  // loop can't write back to i and acc.
  LocalId i1 = f.new_local(IrType::i64(), std::nullopt, 0);
  LocalId acc1 = f.new_local(IrType::i64(), std::nullopt, 0);
  LocalId more = f.new_local(IrType::i1(), std::nullopt, 0);
  LocalId big = f.new_local(IrType::i1(), std::nullopt, 0);
  BlockId entry = f.new_block("entry");
  BlockId head = f.new_block("loop");
  BlockId body = f.new_block("body");
  BlockId exit = f.new_block("exit");
  BlockId yes = f.new_block("yes");
  f.set_terminator(entry, Terminator::Jump{head});
  // The phis must come first in their block, as LLVM requires. They use i1 and acc1 before the
  // code that defines them, which is valid because those values are read only on the edge from
  // `body`.
  f.push_inst(head, Inst::Phi{Place::of(i), IrType::i64(), {{entry, i32c(1)}, {body, Operand::use(i1)}}}, std::nullopt);
  f.push_inst(head, Inst::Phi{Place::of(acc), IrType::i64(), {{entry, i32c(0)}, {body, Operand::use(acc1)}}},
              std::nullopt);
  // i is an i64 and n an i32, so this compare also puts a widening conversion into a loop header,
  // after the phis.
  f.push_inst(head, Inst::BinOp{Place::of(more), IrBinOp::Le, Operand::use(i), Operand::use(n)}, std::nullopt);
  f.set_terminator(head, Terminator::Branch{Operand::use(more), body, exit});
  f.push_inst(body, Inst::BinOp{Place::of(acc1), IrBinOp::Add, Operand::use(acc), Operand::use(i)}, std::nullopt);
  f.push_inst(body, Inst::BinOp{Place::of(i1), IrBinOp::Add, Operand::use(i), i32c(1)}, std::nullopt);
  f.set_terminator(body, Terminator::Jump{head});
  f.push_inst(exit, Inst::BinOp{Place::of(big), IrBinOp::Gt, Operand::use(acc), i32c(100)}, std::nullopt);
  // Both arms go to the same block. LLVM allows this, and the test below expects the branch to be
  // printed as it stands, not turned into a jump.
  f.set_terminator(exit, Terminator::Branch{Operand::use(big), yes, yes});
  f.set_terminator(yes, Terminator::Return{Operand::use(acc)});
  return f;
}

// Puts most module-level features into one module, so their relative order in the text is checked
// too.
TEST(PrintModule, ArithmeticLoopsStructsGlobalsAndConstructors) {
  Module m("demo");
  m.structs.insert("geo::Point", {{"x", IrType::f64()}, {"y", IrType::f64()}});
  m.globals.push_back(Global{"counter", IrType::i64(), "5", GlobalLinkage::Internal, std::nullopt});
  m.globals.push_back(Global{"ratio", IrType::f64(), std::nullopt, GlobalLinkage::Internal, std::nullopt});
  // The initial text of a struct global is not used: the expected line shows a zeroed payload and
  // no trace of "ignored".
  m.globals.push_back(
      Global{"origin", IrType::struct_("geo::Point"), "ignored", GlobalLinkage::Internal, std::nullopt});
  m.init_fn = "__vesk_init_globals";

  Body init(0, "__vesk_init_globals", IrType::void_(), false);
  BlockId ie = init.new_block("entry");
  LocalId g = init.new_local(IrType::ptr(IrType::f64()), std::nullopt, 0);
  // A global's address is an ordinary constant operand. It is assigned to a local first, because
  // the Store below takes a place as its target.
  init.push_inst(ie, Inst::Assign{Place::of(g), Operand::constant(Const::global_ptr("ratio"), IrType::str())},
                 std::nullopt);
  init.push_inst(ie, Inst::Store{Place::of(g), Operand::constant(Const::float_(0.25), IrType::f64())}, std::nullopt);
  init.set_terminator(ie, Terminator::Return{});
  m.functions.push_back(std::move(init));
  m.functions.push_back(loop_function());

  Body norm(2, "geo::norm2", IrType::f64(), false);
  norm.exported = true;
  LocalId p = norm.new_local(IrType::ptr(IrType::struct_("geo::Point")), "p", 1);
  norm.params.push_back(p);
  LocalId fx = norm.new_local(IrType::ptr(IrType::f64()), std::nullopt, 0);
  LocalId x = norm.new_local(IrType::f64(), std::nullopt, 0);
  LocalId xx = norm.new_local(IrType::f64(), std::nullopt, 0);
  BlockId ne = norm.new_block("entry");
  norm.push_inst(ne, Inst::GepField{Place::of(fx), Place::of(p), "geo::Point", 0, IrType::f64()}, std::nullopt);
  norm.push_inst(ne, Inst::Load{Place::of(x), Place::of(fx), IrType::f64()}, std::nullopt);
  norm.push_inst(ne, Inst::BinOp{Place::of(xx), IrBinOp::Mul, Operand::use(x), Operand::use(x)}, std::nullopt);
  norm.set_terminator(ne, Terminator::Return{Operand::use(xx)});
  m.functions.push_back(std::move(norm));

  Body generic(3, "id__i32", IrType::i32(), false);
  // Exported and linkonce are both set to show which one wins: the function is printed as
  // linkonce_odr under its plain name. Copies in several modules can be merged by the linker only
  // if they share one symbol, which a module prefix would prevent.
  generic.linkonce = true;
  generic.exported = true;
  LocalId a = generic.new_local(IrType::i32(), "a", 1);
  generic.params.push_back(a);
  generic.set_terminator(generic.new_block("entry"), Terminator::Return{Operand::use(a)});
  m.functions.push_back(std::move(generic));

  Body main(4, "main", IrType::i32(), false);
  main.exported = true;
  LocalId r = main.new_local(IrType::i64(), std::nullopt, 0);
  BlockId me = main.new_block("entry");
  main.push_inst(me, Inst::Call{Place::of(r), "sum_to", {i32c(10)}, IrType::i64()}, std::nullopt);
  main.push_inst(me,
                 Inst::Call{std::nullopt,
                            "printf",
                            {Operand::constant(Const::str("%ld\n"), IrType::str()), Operand::use(r)},
                            IrType::i32()},
                 std::nullopt);
  main.set_terminator(me, Terminator::Return{i32c(0)});
  m.functions.push_back(std::move(main));

  std::string text = print_module(m, {});
  EXPECT_TRUE(contains(text, "%geo__Point = type { double, double }\n")) << text;
  // The built-in type comes directly before the module's own structs. In their names `::` becomes
  // `__`.
  EXPECT_TRUE(contains(text, "%VeskAny = type { i32, i64, double, ptr, ptr }\n%geo__Point")) << text;
  // A scalar with initial text prints it, and one without is zeroed. A struct global is wrapped
  // with two leading i64 fields, so its payload starts 16 bytes in, and its first field starts at
  // 1.
  EXPECT_TRUE(
      contains(text,
               "@counter = internal global i64 5\n@ratio = internal global double zeroinitializer\n"
               "@origin = internal global { i64, i64, %geo__Point } { i64 1, i64 0, %geo__Point zeroinitializer }\n\n"))
      << text;
  // Naming init_fn is enough to register it to run before main. With default options its priority
  // is 65535.
  EXPECT_TRUE(contains(text,
                       "@llvm.global_ctors = appending global [1 x { i32, ptr, ptr }] [{ i32, ptr, ptr } "
                       "{ i32 65535, ptr @__vesk_init_globals, ptr null }]\n\n"))
      << text;
  EXPECT_TRUE(contains(text, "@__vesk_gen_nullhdr = internal global [32 x i8] zeroinitializer\n\n")) << text;
  EXPECT_TRUE(contains(text, "define internal void @__vesk_init_globals() {\n")) << text;
  // An exported function gets the module name as a prefix, so `geo::norm2` in `demo` becomes
  // vesk_demo__geo__norm2. `main` is exempt, since the C startup code looks for exactly that
  // symbol.
  EXPECT_TRUE(contains(text, "define double @vesk_demo__geo__norm2(ptr %v0) {\n")) << text;
  EXPECT_TRUE(contains(text, "define linkonce_odr i32 @id__i32(i32 %v0) {\n")) << text;
  EXPECT_TRUE(contains(text, "define i32 @main(i32 %__argc, ptr %__argv) {\n")) << text;
  // The constant 1 takes the phi's i64 type although it was built as an i32. The body edge names
  // %v3, which is i1.
  EXPECT_TRUE(contains(text, "  %v1 = phi i64 [ 1, %entry_0 ], [ %v3, %body_2 ]\n")) << text;
  EXPECT_TRUE(contains(text, "  br i1 %v6, label %yes_4, label %yes_4\n")) << text;
  EXPECT_VALID_IR(text);
}

// LLVM refuses a second declaration of the same function, so the printer has to filter the extern
// list. This list mixes new names, a duplicate, and common C functions.
TEST(PrintModule, ExternDeclarations) {
  Module m("ext");
  m.externs.push_back(ExternFn{"strlen", {IrType::str()}, std::nullopt, IrType::i64(), false, false});
  m.externs.push_back(ExternFn{"printf", {IrType::str()}, std::nullopt, IrType::i32(), true, false});
  m.externs.push_back(ExternFn{"logf", {IrType::i32(), IrType::str()}, std::nullopt, IrType::i32(), true, false});
  m.externs.push_back(ExternFn{"bare", {}, std::nullopt, IrType::void_(), true, false});
  // puts is listed twice on purpose, and the expected text holds it once.
  m.externs.push_back(ExternFn{"puts", {IrType::str()}, std::nullopt, IrType::i32(), false, false});
  m.externs.push_back(ExternFn{"puts", {IrType::str()}, std::nullopt, IrType::i32(), false, false});
  m.externs.push_back(ExternFn{"realloc", {IrType::str(), IrType::i64()}, std::nullopt, IrType::str(), false, false});
  m.externs.push_back(ExternFn{"util::twice", {IrType::i32()}, "util", IrType::i32(), false, true});
  Body main(0, "main", IrType::void_(), false);
  main.exported = true;
  BlockId e = main.new_block("entry");
  main.push_inst(
      e, Inst::Call{std::nullopt, "logf", {i32c(1), Operand::constant(Const::str("x"), IrType::str())}, IrType::i32()},
      std::nullopt);
  main.push_inst(e, Inst::Call{std::nullopt, "util::twice", {i32c(2)}, IrType::i32()}, std::nullopt);
  main.set_terminator(e, Terminator::Return{});
  m.functions.push_back(std::move(main));
  std::string text = print_module(m, {});
  // The last line of the fixed declarations that precede the module's own. What lies between it
  // and the first type must be exactly the externs, so an extra declaration fails the test as
  // surely as a missing one.
  const std::string prelude_end = "declare ptr @__vesk_str_append_fmt(ptr, ptr, ...)\n\n";
  size_t after_prelude = text.find(prelude_end) + prelude_end.size();
  // strlen, printf and realloc are absent, and the others keep their list order. A variadic
  // function without fixed parameters prints as `(...)`. An extern that carries a package name
  // gets it as a prefix, here on top of the `util` already in its own name.
  EXPECT_EQ(text.substr(after_prelude, text.find("%VeskAny") - after_prelude),
            "declare i32 @logf(i32, ptr, ...)\ndeclare void @bare(...)\ndeclare i32 @puts(ptr)\n"
            "declare i32 @vesk_util__util__twice(i32)\n\n");
  // The call spells out the fixed parameter types of the extern, so the types come from the
  // declared signature even where it differs from printf's.
  EXPECT_TRUE(contains(text, "  call i32 (i32, ptr, ...) @logf(i32 1, ptr @str_")) << text;
  EXPECT_TRUE(contains(text, "  call i32 @vesk_util__util__twice(i32 2)\n")) << text;
  EXPECT_VALID_IR(text);
}

TEST(PrintModule, HeaderTargetsAndDeterminism) {
  Module m = hello_module();
  std::string x86 = print_module(m, {});
  EXPECT_EQ(x86.substr(0, x86.find("\n\n") + 2),
            "; VeskScript — módulo: hello\ntarget triple = \"x86_64-pc-linux-gnu\"\n"
            "target datalayout = \"e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-f80:128-n8:16:32:64-S128\"\n\n");
  // Printing has to give the same bytes for the same module, so no order or name may depend on
  // earlier calls.
  EXPECT_EQ(print_module(m, {}), x86);
  // The short and the full spelling select the same target and print the same triple.
  for (const char* wasm : {"wasm32", "wasm32-unknown-unknown"}) {
    PrintOptions o;
    o.target = wasm;
    EXPECT_TRUE(contains(print_module(m, o),
                         "target triple = \"wasm32-unknown-unknown\"\n"
                         "target datalayout = \"e-m:e-p:32:32-p10:8:8-p20:8:8-i64:64-n32:64-S128-ni:1:10:20\"\n"));
  }
  // A target that is not recognised falls back to the default x86-64 header; no error is raised.
  PrintOptions wasi;
  wasi.target = "wasm32-wasi";
  EXPECT_TRUE(contains(print_module(m, wasi), "x86_64-pc-linux-gnu"));
}

// A module whose text is several pieces long: the pieces, joined, are the
// whole text, each but the last ends at a function's end, and a sink that
// refuses a piece is handed no more.
TEST(PrintModule, PiecesJoinToTheWholeTextAndStopWhenRefused) {
  Module m("pieces");
  for (uint32_t f = 0; f < 1000; ++f) {
    Body body(f, "f" + std::to_string(f), IrType::void_(), false);
    BlockId entry = body.new_block("entry");
    // 1000 functions with 40 calls each give 40000 call lines, so an average of a little over 52
    // bytes per call passes the 2 MiB asked for below. The text differs per function, which also
    // adds 1000 constants.
    for (int i = 0; i < 40; ++i) {
      body.push_inst(entry,
                     Inst::Call{std::nullopt,
                                "printf",
                                {Operand::constant(Const::str("piece " + std::to_string(f) + "\n"), IrType::str())},
                                IrType::i32()},
                     std::nullopt);
    }
    body.set_terminator(entry, Terminator::Return{});
    m.functions.push_back(std::move(body));
  }
  const std::string whole = print_module(m, {});
  // A guard on the test itself: with a shorter module the text might arrive in one piece and the
  // checks below would prove nothing.
  ASSERT_GT(whole.size(), size_t{2} << 20) << "the module must span several pieces";

  std::vector<std::string> pieces;
  print_module_to(m, {}, [&pieces](std::string_view piece) {
    // Each view is copied at once, so the test does not rely on it staying valid after the
    // callback returns.
    pieces.emplace_back(piece);
    return true;
  });
  ASSERT_GE(pieces.size(), 3u);
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The last piece is exempt because it ends with whatever closes the module, not with a
    // function.
    if (i + 1 < pieces.size()) {
      EXPECT_TRUE(pieces[i].ends_with("}\n\n")) << "piece " << i;
    }
    joined += pieces[i];
  }
  EXPECT_EQ(joined, whole);

  int handed = 0;
  // The sink returns false on its first call and would return true on later ones. A printer that
  // ignored the refusal would push the count above 1.
  print_module_to(m, {}, [&handed](std::string_view) { return ++handed > 1 ? true : false; });
  EXPECT_EQ(handed, 1);
}

// Two functions use the same three strings, so six uses must lead to three definitions. Sorting by
// id makes their order independent of which function mentions a string first.
TEST(PrintModule, TextConstantsAreSharedAndSortedById) {
  Module m("strs");
  for (int k = 0; k < 2; ++k) {
    Body f(static_cast<uint32_t>(k), k == 0 ? "main" : "other", IrType::void_(), false);
    f.exported = k == 0;
    BlockId e = f.new_block("entry");
    // The é is given as its two UTF-8 bytes, which makes the last string five bytes long.
    for (const char* t : {"zeta", "alpha", "caf\xC3\xA9"}) {
      f.push_inst(e,
                  Inst::Call{std::nullopt, "printf", {Operand::constant(Const::str(t), IrType::str())}, IrType::i32()},
                  std::nullopt);
    }
    f.set_terminator(e, Terminator::Return{});
    m.functions.push_back(std::move(f));
  }
  std::string text = print_module(m, {});
  std::vector<uint64_t> ids;
  size_t pos = 0;
  // Matching the line break picks out definitions only, since uses stand in the middle of a line.
  // The step of one moves to the `@` and keeps the next search from finding the same spot. The
  // number starts 5 characters later, after `@str_`, and stoull stops at the first non-digit.
  while ((pos = text.find("\n@str_", pos)) != std::string::npos) {
    ++pos;
    ids.push_back(std::stoull(text.substr(pos + 5)));
  }
  ASSERT_EQ(ids.size(), 3u) << text;
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // Bytes outside ASCII are escaped one by one, and the length counts bytes, not characters: 3 + 2
  // + 1 for the NUL is 6.
  EXPECT_TRUE(contains(text, "constant [6 x i8] c\"caf\\C3\\A9\\00\", align 1\n"));
  EXPECT_VALID_IR(text);
}

// A variable's linkage decides its symbol: exported ones take this module's name, imported ones
// the name of their package, and internal ones keep their own name.
TEST(PrintModule, ExportedAndImportedVariablesCarryPackageSymbols) {
  Module m("demo");
  m.globals.push_back(Global{"limit", IrType::i32(), "7", GlobalLinkage::Exported, std::nullopt});
  m.globals.push_back(Global{"ratio", IrType::f64(), std::nullopt, GlobalLinkage::Imported, "settings"});
  m.globals.push_back(Global{"hidden", IrType::i32(), "3", GlobalLinkage::Internal, std::nullopt});
  m.init_fn = "__vesk_init_globals";
  Body init(0, "__vesk_init_globals", IrType::void_(), false);
  BlockId entry = init.new_block("entry");
  // A function of the same name as a variable keeps its own symbol.
  Body limit_fn(1, "hidden", IrType::void_(), false);
  // LLVM keeps functions and variables in one namespace. The internal variable stays @hidden,
  // while the exported function becomes @vesk_demo__hidden, so the two don't collide.
  limit_fn.exported = true;
  limit_fn.set_terminator(limit_fn.new_block("entry"), Terminator::Return{});
  // Takes each variable's address by its source name, so the uses have to be mapped to the same
  // symbols as the definitions. The f64 `ratio` also goes into a pointer to i32, which is harmless
  // because all pointers print as `ptr`.
  for (const char* name : {"limit", "ratio", "hidden"}) {
    LocalId g = init.new_local(IrType::ptr(IrType::i32()), std::nullopt, 0);
    init.push_inst(entry, Inst::Assign{Place::of(g), Operand::constant(Const::global_ptr(name), IrType::str())},
                   std::nullopt);
  }
  init.set_terminator(entry, Terminator::Return{});
  m.functions.push_back(std::move(init));
  m.functions.push_back(std::move(limit_fn));
  PrintOptions options;
  // LLVM runs constructors with lower numbers first, so 64536 puts this one ahead of those at the
  // default 65535.
  options.init_priority = 64536;
  std::string text = print_module(m, options);
  EXPECT_TRUE(contains(text, "@vesk_demo__limit = global i32 7\n")) << text;
  // An imported variable is declared without an initial value, because its definition belongs to
  // another module.
  EXPECT_TRUE(contains(text, "@vesk_settings__ratio = external global double\n")) << text;
  EXPECT_TRUE(contains(text, "@hidden = internal global i32 3\n")) << text;
  EXPECT_TRUE(contains(text, "define void @vesk_demo__hidden()")) << text;
  EXPECT_TRUE(contains(text, "ptr @vesk_demo__limit")) << text;
  EXPECT_TRUE(contains(text, "ptr @vesk_settings__ratio")) << text;
  EXPECT_TRUE(contains(text, "{ i32 64536, ptr @__vesk_init_globals, ptr null }")) << text;
  EXPECT_VALID_IR(text);
}

TEST(PrintModule, MainWithParametersKeepsThem) {
  Module m("args");
  Body main(0, "main", IrType::i32(), false);
  main.exported = true;
  LocalId c = main.new_local(IrType::i32(), "argc", 1);
  main.params.push_back(c);
  main.params.push_back(main.new_local(IrType::str(), "argv", 1));
  main.set_terminator(main.new_block("entry"), Terminator::Return{Operand::use(c)});
  m.functions.push_back(std::move(main));
  std::string text = print_module(m, {});
  // A `main` that declares its own parameters is printed like any other function: they keep their
  // %vN names and its return value is passed through.
  EXPECT_TRUE(contains(text, "define i32 @main(i32 %v0, ptr %v1) {\nentry_0:\n  ret i32 %v0\n}\n")) << text;
  // The search includes `call void` so that the runtime function's declaration, which is still
  // part of the text, doesn't count as a match.
  EXPECT_FALSE(contains(text, "call void @__vesk_set_args"));
  EXPECT_VALID_IR(text);
}

}  // namespace
}  // namespace vevez::ir::llvm
