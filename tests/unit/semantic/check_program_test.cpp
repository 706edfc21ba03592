/*
 * Builds small programs, first by hand from tree nodes and further down from source text that is
 * lexed and parsed, runs the whole-program check on them and compares what it reports. Known
 * structs and traits are put into a context that is then handed to the check, so a test must fill
 * the context before the call. Expected errors are listed in report order, which makes the order
 * of the passes part of what is tested: impl headers come before bodies, and items are then walked
 * in program order. The import tests also write a module to a temporary directory, which has to be
 * there before the check runs because the check is what loads it.
 */
#include "semantic/checker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "check_fixture.h"

namespace vevez {
namespace {

using namespace tree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Parameters come last with an empty default, so most callers give just name, result and body. The
// arguments are taken by value and moved in, which suits bodies built in place as temporaries.
FunDecl fun(std::string name, TypeExpr ret_ty, StmtBlock body, std::vector<Param> params = {}) {
  FunDecl f;
  f.name = std::move(name);
  f.params = std::move(params);
  f.ret = std::move(ret_ty);
  f.body = std::move(body);
  return f;
}

// Keeps the report order and joins code and text, so one ElementsAre pins both the wording and the
// sequence. Warnings are left out; a test that cares about them has to look at r.warnings itself.
std::vector<std::string> messages_of(const CheckResult& r) {
  std::vector<std::string> out;
  for (const SemanticError& e : r.errors) out.push_back(e.format_with_code());
  return out;
}

// An entry with default contents makes the name known as a struct; these tests need nothing more
// from it.
StructInfo plain_struct() { return StructInfo{}; }

TEST(CheckProgram, EmptyProgramGivesNothing) {
  // The path does not exist, yet nothing is reported: with no import in the program there is
  // nothing to load from it.
  CheckResult r = check_program(CheckContext{}, Program{}, std::filesystem::path("/nonexistent"));
  EXPECT_THAT(r.errors, IsEmpty());
  EXPECT_THAT(r.warnings, IsEmpty());
}

TEST(CheckProgram, ImplBlocks) {
  CheckContext ctx;
  ctx.structs.insert("Point", plain_struct());
  ctx.traits.insert("Show", {"show", "debug"});
  Program p;
  // This block supplies `debug` but not `show`, so just the one missing method is named. The two
  // blocks after it fail earlier, on a type and on a trait that are unknown, and both of those
  // share the code E0202.
  ImplDecl good{"Show", "Point", {}};
  good.methods.push_back(fun("debug", ty(TypeExprKind::Void), block()));
  p.items.push_back(item(std::move(good), sp(1, 2)));
  p.items.push_back(item(ImplDecl{"Show", "Line", {}}, sp(3, 4)));
  p.items.push_back(item(ImplDecl{"Print", "Point", {}}, sp(5, 6)));
  CheckResult r = check_program(std::move(ctx), p, std::nullopt);
  EXPECT_THAT(messages_of(r), ElementsAre("E0260: `Point` does not implement `show` required by trait `Show`",
                                          "E0202: cannot find type `Line` in this scope",
                                          "E0202: cannot find type `Print` in this scope"));
  // A missing method has no place of its own in the source, so the report points at the whole impl
  // item.
  EXPECT_EQ(r.errors[0].span, sp(1, 2));
  EXPECT_EQ(r.errors[1].span, sp(3, 4));
}

TEST(CheckProgram, ImplErrorsComeBeforeAnyBody) {
  Program p;
  // The bad body stands first in the program but its error is expected second, which shows that
  // impl headers are checked in a pass of their own. `Show` is unknown here as well, yet `Ghost`
  // is the single name reported for the block: an unknown type ends the check of that header.
  p.items.push_back(item(fun("main", ty(TypeExprKind::Void), block(expr_stmt(ident("nope"))))));
  p.items.push_back(item(ImplDecl{"Show", "Ghost", {}}));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  EXPECT_THAT(messages_of(r), ElementsAre("E0202: cannot find type `Ghost` in this scope",
                                          "E0201: cannot find variable `nope` in this scope"));
}

TEST(CheckProgram, FunctionBodiesSeeTheirParameters) {
  Program p;
  std::vector<Param> params;
  params.push_back(param("a", ty(TypeExprKind::I32)));
  params.push_back(param("a", ty(TypeExprKind::String)));  // repeated: silently not declared again
  // Returning `a` passes because the first declaration, an int, stays in force and widens to the
  // long result; had the string replaced it, an E0231 would appear. The unknown `b` gives its
  // E0201 and no return mismatch on top.
  p.items.push_back(item(fun("f", ty(TypeExprKind::I64), block(ret(ident("a")), ret(ident("b"))), std::move(params))));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  EXPECT_THAT(messages_of(r), ElementsAre("E0201: cannot find variable `b` in this scope"));
}

TEST(CheckProgram, MethodsRunUnderTypeAndMethodName) {
  Program p;
  StructDecl point;
  point.name = "Point";
  // The default value is a string for an int field and carries its own span, so the test can tell
  // a report on the default from one on the struct.
  point.fields.push_back(StructField{"x", ty(TypeExprKind::I32), str_lit("zero", sp(9, 15)), {}});
  point.methods.push_back(fun("area", ty(TypeExprKind::I32), block(ret(ident("self")))));
  p.items.push_back(item(std::move(point)));
  CheckContext ctx;
  ctx.structs.insert("Point", plain_struct());
  CheckResult r = check_program(std::move(ctx), p, std::nullopt);
  // The field default first, then the method's body, which sees `self`.
  EXPECT_THAT(messages_of(r), ElementsAre("E0210: type mismatch: expected `int`, found `string`",
                                          "E0231: function `Point::area`: expected return type `int`, found `Point`"));
  // The mismatch is placed on the default expression, not on the struct item around it.
  EXPECT_EQ(r.errors[0].span, sp(9, 15));
}

TEST(CheckProgram, ImplMethodsAreCheckedToo) {
  CheckContext ctx;
  ctx.structs.insert("Point", plain_struct());
  ctx.traits.insert("Show", {"show"});
  Program p;
  // The trait's one method is present, so the header passes and the only error comes from the
  // body. The function name in that error is qualified with the type `Point`, not with the trait.
  ImplDecl impl{"Show", "Point", {}};
  impl.methods.push_back(fun("show", ty(TypeExprKind::String), block(ret(ident("self")))));
  p.items.push_back(item(std::move(impl)));
  CheckResult r = check_program(std::move(ctx), p, std::nullopt);
  EXPECT_THAT(messages_of(r),
              ElementsAre("E0231: function `Point::show`: expected return type `string`, found `Point`"));
}

TEST(CheckProgram, TestsAndInitBlocksAreVoidBodies) {
  Program p;
  // The declared name "adds" does not reach the message: test bodies are checked under the fixed
  // name `test`, and init blocks under `init`.
  p.items.push_back(item(TestDecl{"adds", block(ret(int_lit(1)))}));
  p.items.push_back(item(InitDecl{block(ret(int_lit(2)))}));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  EXPECT_THAT(messages_of(r), ElementsAre("E0231: function `test`: expected return type `void`, found `int`",
                                          "E0231: function `init`: expected return type `void`, found `int`"));
}

TEST(CheckProgram, ModuleVariables) {
  CheckContext ctx;
  ctx.structs.insert("Config", plain_struct());
  Program p;
  p.items.push_back(item(GlobalDecl{"a", ty(TypeExprKind::Auto), std::nullopt, false, false}, sp(0, 1)));
  // The last flag makes this a flux variable. At module level a flux without an expression gives
  // E0271 alone, whereas a local `auto` flux also gets E0211.
  p.items.push_back(item(GlobalDecl{"f", ty(TypeExprKind::Auto), std::nullopt, false, true}, sp(2, 3)));
  // A null initialiser is no better than none for `auto`: it carries no type to take over, so the
  // report is the same as for `a`.
  p.items.push_back(item(GlobalDecl{"u", ty(TypeExprKind::Auto), null_lit(), false, false}, sp(4, 5)));
  p.items.push_back(item(GlobalDecl{"n", ty(TypeExprKind::I32), str_lit("s", sp(10, 13)), false, false}));
  // A named type with no struct behind it: E0278; a struct is fine.
  p.items.push_back(item(GlobalDecl{"c", named_ty("Color"), std::nullopt, false, false}, sp(6, 7)));
  p.items.push_back(item(GlobalDecl{"cfg", named_ty("Config"), std::nullopt, false, false}));
  CheckResult r = check_program(std::move(ctx), p, std::nullopt);
  EXPECT_THAT(messages_of(r),
              ElementsAre("E0211: cannot infer type of `a`; give an explicit type or an initialiser",
                          "E0271: `flux f` has nothing to derive from; give it an expression",
                          "E0211: cannot infer type of `u`; give an explicit type or an initialiser",
                          "E0210: type mismatch: expected `int`, found `string`",
                          "E0278: `c` is a `Color` at module level, which does not hold its contents yet. Keep the "
                          "fields as separate values, or build it inside a function."));
  // Errors about the declaration itself sit at the item, as for `a` and `c`, while a bad
  // initialiser is reported at the initialiser, as for `n`.
  EXPECT_EQ(r.errors[0].span, sp(0, 1));
  EXPECT_EQ(r.errors[3].span, sp(10, 13));
  EXPECT_EQ(r.errors[4].span, sp(6, 7));
}

TEST(CheckProgram, WatchItemsCountAsWatchBodies) {
  Program p;
  // The item's body counts as being inside a watch, so `break` is refused with the watch error and
  // not as a break outside a loop, and the `cleanup` beside it is accepted. The same `cleanup` in
  // the plain function below is refused.
  p.items.push_back(item(WatchDecl{{}, block(brk(), cleanup(block(), sp(4, 8)))}));
  p.items.push_back(item(fun("f", ty(TypeExprKind::Void), block(cleanup(block())))));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  EXPECT_THAT(messages_of(r),
              ElementsAre("E0273: `break` inside a watch body: the body runs wherever a write invalidates it",
                          "E0274: `cleanup` outside a watch body: there is nothing for it to run before"));
}

TEST(CheckProgram, ErrorsOnlyDropsTheWarnings) {
  Program p;
  p.items.push_back(item(fun("f", ty(TypeExprKind::Void), block(expr_stmt(ident("nope"))))));
  std::vector<SemanticError> errors = check_program_errors(CheckContext{}, p, std::nullopt);
  // ASSERT ends the test on a wrong count, so the next line never indexes an empty vector.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code(), "E0201");
}

}  // namespace
}  // namespace vevez

namespace vevez {
namespace {

using namespace tree;
using ::testing::ElementsAre;

// `get` and `later` have the same body, and only their place relative to `limit` differs. An
// unknown type is accepted as an int result, so `get` passes, while `later` sees the double and
// fails. Moving the items changes the expected errors.
TEST(CheckProgram, AutoModuleVariableTakesItsInitialisersType) {
  Program p;
  // The body comes first: collection makes the variable known everywhere.
  p.items.push_back(item(fun("get", ty(TypeExprKind::I32), block(ret(ident("limit"))))));
  p.items.push_back(item(GlobalDecl{"limit", ty(TypeExprKind::Auto), float_lit(2.5), false, false}));
  p.items.push_back(item(fun("later", ty(TypeExprKind::I32), block(ret(ident("limit"))))));
  CheckResult r = check_program(CheckContext{}, p, std::nullopt);
  // Before its item is reached the variable is <unknown>; after, a double.
  EXPECT_THAT(messages_of(r), ElementsAre("E0231: function `later`: expected return type `int`, found `double`"));
}

TEST(CheckProgram, ExternFunctionsAreRegisteredAgain) {
  Program p;
  ExternFunDecl ext{"puts", {}, ty(TypeExprKind::I32), false};
  ext.params.push_back(Param{"s", ty(TypeExprKind::String), std::nullopt, ParamMode::Plain});
  p.items.push_back(item(std::move(ext)));
  // The context starts empty, so the declaration in the program is the only source of `puts`, and
  // it must raise no error by itself.
  CheckContext ctx;
  CheckResult r = check_program(std::move(ctx), p, std::nullopt);
  EXPECT_TRUE(r.errors.empty());
}

}  // namespace
}  // namespace vevez

// ---- whole sources, with imported modules on disk ----

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "temp_dir.h"

namespace vevez {
namespace {

// A parse error in the main text fails the test but does not stop it, since gtest's ASSERT macros
// cannot be used in a function that returns a value. `dir` is where imports are looked up; nullopt
// means that no module is loaded.
CheckResult check_source(std::string_view text, const std::optional<std::filesystem::path>& dir) {
  Program program = parse_tokens(lex(text).tokens);
  EXPECT_TRUE(program.errors.empty()) << text;
  return check_program(CheckContext{}, program, dir);
}

// Codes alone are enough where two runs are compared with each other or the wording is pinned
// elsewhere.
std::vector<std::string> codes_of(const CheckResult& r) {
  std::vector<std::string> out;
  for (const SemanticError& e : r.errors) out.emplace_back(e.code());
  return out;
}

// One exported function, one function that is not exported and one exported variable, so a test
// can tell which of the three names reached the importer.
constexpr std::string_view kLib =
    "export fun helper(int x) : int {\n    return x\n}\n"
    "fun hidden() : int {\n    return 1\n}\n"
    "export int counter = 0\n";

// Imports the same module in both forms and then uses its three names once each. Each name that
// stays unknown therefore adds exactly one E0201.
constexpr std::string_view kMain =
    "import lib from \"./lib.vesk\"\n"
    "import { helper } from \"./lib.vesk\"\n"
    "fun main() {\n"
    "    auto f = helper\n"
    "    auto g = hidden\n"
    "    counter = 2\n"
    "}\n";

TEST(CheckProgramImports, ExportedNamesAreKnownPlainlyAndOnce) {
  vevez::testing::TempDir dir;
  dir.write("lib.vesk", kLib);
  CheckResult r = check_source(kMain, dir.path());
  // Only the hidden function is unknown; naming the module twice declares its
  // module variable once. g's initialiser failed, so g is not reported again.
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].format_with_code(), "E0201: cannot find variable `hidden` in this scope");
}

TEST(CheckProgramImports, MissingModulesAndNoDirectoryLoadNothing) {
  vevez::testing::TempDir dir;
  // The file is not there: no report of its own, its names are unknown.
  CheckResult r = check_source(kMain, dir.path());
  // One error each for `helper`, `hidden` and `counter`.
  EXPECT_EQ(codes_of(r), (std::vector<std::string>{"E0201", "E0201", "E0201"}));

  // The module is written only after the first run. The second run could now find it, so an equal
  // result shows that without a directory it is not looked for.
  dir.write("lib.vesk", kLib);
  CheckResult without_dir = check_source(kMain, std::nullopt);
  EXPECT_EQ(codes_of(without_dir), codes_of(r));
}

TEST(CheckProgramImports, OptionsNameTheImportDirectory) {
  vevez::testing::TempDir dir;
  dir.write("lib.vesk", kLib);
  Program program = parse_tokens(lex(kMain).tokens);
  // This overload takes no context and gets the directory from the options. Each line compares it
  // with the other entry point: the first pair finds the module and leaves one error, the second
  // has no directory and leaves three.
  EXPECT_EQ(codes_of(check_program(program, CheckOptions{dir.path()})), codes_of(check_source(kMain, dir.path())));
  EXPECT_EQ(codes_of(check_program(program, CheckOptions{})), codes_of(check_source(kMain, std::nullopt)));
}

TEST(CheckProgramImports, ModulesThatDoNotParseGiveWhatParsed) {
  vevez::testing::TempDir dir;
  // The broken function stands before the good ones, so the parser has to recover from it for
  // `helper` to be exported at all.
  dir.write("lib.vesk", std::string("export fun broken( {\n") + std::string(kLib));
  CheckResult r = check_source("import lib\nfun main() {\n    auto f = helper\n}\n", dir.path());
  // The parse error inside the module is not passed on to the importing program. The streamed text
  // is evaluated only when the expectation fails, so errors[0] is not read from an empty vector.
  EXPECT_TRUE(r.errors.empty()) << r.errors[0].format_with_code();
}

}  // namespace
}  // namespace vevez

namespace vevez {
namespace {

// Lambda parameters written without a type take the function type the
// context expects: a call's parameter, a declared variable, a declared result.
TEST(CheckLambda, UntypedParametersTakeTheExpectedFunctionType) {
  // `codes` lists the expected errors in order, and an empty list means that the source must check
  // without errors.
  struct Case {
    const char* source;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"fun apply(fun(long) : long f) : long {\n    return f(2)\n}\n"
       "fun main() {\n    println(apply(fun (x) => x * 3))\n}\n",
       {}},
      {"fun main() {\n    fun(int, int) : int add = fun (a, b) => a + b\n    println(add(1, 2))\n}\n", {}},
      {"fun scaler(double k) : fun(double) : double {\n    return fun (v) => v * k\n}\nfun main() {\n}\n", {}},
      // The expected parameter type is checked inside the body (the body that
      // failed says nothing of the lambda's answer).
      {"fun apply(fun(string) : int f) : int {\n    return f(\"a\")\n}\n"
       "fun main() {\n    println(apply(fun (s) => s * 2))\n}\n",
       {"E0210"}},
      // A written type still wins; without an expected type nothing changes.
      {"fun main() {\n    auto f = fun (x) => x\n}\n", {}},
  };
  for (const Case& c : cases) {
    Program program = parse_tokens(lex(c.source).tokens);
    // A source that does not parse ends the whole test, while a mismatch in the codes below lets
    // the remaining cases run. Both print the source, as the cases have no names.
    ASSERT_TRUE(program.errors.empty()) << c.source;
    CheckResult r = check_program(CheckContext{}, program, std::nullopt);
    std::vector<std::string> codes;
    for (const SemanticError& e : r.errors) codes.emplace_back(e.code());
    EXPECT_EQ(codes, c.codes) << c.source;
  }
}

}  // namespace
}  // namespace vevez
