/*
 * Tests the WebAssembly build, first as a bare argument list and then from source to running
 * module. The fixture points VESK_HOME at the language home in the source tree and TMPDIR at a
 * scratch directory; the tests then call `compile_file` with a wasm target and pass the module to
 * node through the host script. Where node is not installed the build is still checked, but what
 * the module prints is not. The last test compares a module's output with that of a native program
 * built from the same source.
 */
#include "cli/wasm_build.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scoped_env.h"
#include "scratch_dir.h"
#include "support/process.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::slurp;
using Strings = std::vector<std::string>;

// The source directory is fixed at build time, so the tests do not depend on the directory they
// are started in.
const fs::path kHome = fs::path(VEVEZ_SOURCE_DIR) / "lib" / "vesk";

TEST(WasmArguments, FixedFlagsTheProgramTheRuntimeSourcesThenTheLinkFiles) {
  ScratchDir home;
  // The files can stay empty, since the arguments are built without compiling anything.
  home.write("runtime/vesk_wasm.c", "");
  home.write("runtime/vesk_wasm_host.c", "");
  home.write("runtime/vesk_gen.c", "");
  Strings args = wasm_arguments(home.path(), "/t/m.ll", "/o/m.wasm", 2, {"x.c", "y.o"});
  // `--no-entry` lets the link succeed without a start symbol, and `--export-all` makes the
  // functions visible to the host. Sources given by the program follow those of the runtime.
  Strings expected{"--target=wasm32-unknown-unknown",
                   "-nostdlib",
                   "-fno-builtin",
                   "-O2",
                   "-I",
                   home / "runtime/wasm",
                   "-Wl,--no-entry",
                   "-Wl,--export-all",
                   "-o",
                   "/o/m.wasm",
                   "/t/m.ll",
                   home / "runtime/vesk_wasm.c",
                   home / "runtime/vesk_wasm_host.c",
                   home / "runtime/vesk_gen.c",
                   "x.c",
                   "y.o"};
  EXPECT_EQ(args, expected);
  // Nothing may stay unresolved for the host beyond the runtime's own imports.
  for (const auto& arg : args) EXPECT_EQ(arg.find("allow-undefined"), std::string::npos) << arg;
}

class WasmBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("VESK_HOME", kHome.string()).set("VESK_NO_OBJ_CACHE", "");
    // Keeping temporary files in a folder of their own lets a test list what a build left behind.
    env_.set("TMPDIR", dir_.make_dir("tmp"));
  }
  // `dir_` is declared first and so destroyed last, after `env_`, whose TMPDIR points into it.
  ScratchDir dir_;
  ScopedEnv env_;
};

// Runs the module under node with the host the language home ships, if node is there.
std::optional<process::Output> run_in_node(const std::string& module) {
  process::Command probe;
  probe.argv = {"node", "--version"};
  probe.capture_stdout = probe.capture_stderr = true;
  auto found = process::run(probe);
  if (!found || !found->status.success()) return std::nullopt;
  process::Command run;
  run.argv = {"node", (kHome / "runtime/wasm/vesk_host.mjs").string(), module};
  run.capture_stdout = run.capture_stderr = true;
  // One minute at most, so that a module that never ends cannot hang the test run.
  run.timeout_ms = 60000;
  auto ran = process::run(run);
  if (!ran) return std::nullopt;
  return *ran;
}

TEST_F(WasmBuild, HelloBecomesAModuleThatPrintsThroughItsHost) {
  // Three spellings of the target must all lead to a working module.
  for (const char* target : {"wasm32", "wasm32-unknown-unknown", "wasm32-wasi"}) {
    CompileOptions options;
    options.source = dir_.write("hello.vesk", slurp((fs::path(VEVEZ_SOURCE_DIR) / "examples/hello.vesk").string()));
    options.target = target;
    options.output = dir_ / "hello.wasm";
    // No such library exists, so passing the name on to the linker would break the build.
    options.libs = {"ignored_by_wasm"};
    auto built = compile_file(options);
    ASSERT_TRUE(built.ok()) << target << ": " << built.error().fmt();
    EXPECT_EQ(*built, *options.output);
    std::string module = slurp(*options.output);
    // The magic and the version take four bytes each, so even an empty module has eight.
    ASSERT_GE(module.size(), 8u);
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(module.substr(0, 4), std::string("\0asm", 4)) << target;
    EXPECT_TRUE(dir_.list("tmp").empty()) << target << ": temporaries left behind";
    auto ran = run_in_node(*options.output);
    // Going on instead of skipping the test lets the remaining targets still be built and checked.
    if (!ran) continue;
    EXPECT_EQ(ran->out, "Hello, vesk!\n") << target << ": " << ran->err;
    EXPECT_EQ(ran->status.code, 0);
  }
}

TEST_F(WasmBuild, LinkItemsAreCompiledForWasmAndExitStatusReachesTheHost) {
  // The runtime's own headers stand in for the C library's.
  dir_.write("twice.c", "#include <stdlib.h>\nint twice(int x) { return 2 * x; }\nvoid stop(int s) { exit(s); }\n");
  CompileOptions options;
  // The path in `link` is relative to the program's own folder, where twice.c was just written.
  // `twice(21)` prints 42, and `stop(3)` calls `exit` inside the module, which must become the
  // exit status of node.
  options.source = dir_.write("prog.vesk",
                              "link \"twice.c\"\nextern fun twice(int x) : int\nextern fun stop(int s)\n\n"
                              "fun main() {\n    println(twice(21))\n    stop(3)\n}\n");
  options.target = "wasm32";
  options.output = dir_ / "prog.wasm";
  auto built = compile_file(options);
  ASSERT_TRUE(built.ok()) << built.error().fmt();
  auto ran = run_in_node(*options.output);
  if (!ran) GTEST_SKIP() << "node is not installed";
  EXPECT_EQ(ran->out, "42\n") << ran->err;
  EXPECT_EQ(ran->status.code, 3);
}

// Computed initial values are set by the module's constructors, which only
// the start function runs: without them `who` read as an empty text.
TEST_F(WasmBuild, ModuleVariablesHaveTheirInitialValues) {
  CompileOptions options;
  // `who` needs a concatenation at start-up, while `n` is a plain constant; printing both covers
  // the two ways a variable gets its value.
  options.source = dir_.write("prog.vesk",
                              "string who = \"al\" + \"ma\"\nint n = 5\n\n"
                              "fun main() {\n    println(who)\n    println(n)\n}\n");
  options.target = "wasm32";
  options.output = dir_ / "prog.wasm";
  auto built = compile_file(options);
  ASSERT_TRUE(built.ok()) << built.error().fmt();
  auto ran = run_in_node(*options.output);
  if (!ran) GTEST_SKIP() << "node is not installed";
  EXPECT_EQ(ran->out, "alma\n5\n") << ran->err;
  EXPECT_EQ(ran->status.code, 0);
}

TEST_F(WasmBuild, ACallNoRuntimeFileDefinesFailsTheLink) {
  CompileOptions options;
  options.source = dir_.write("prog.vesk",
                              "extern fun nowhere_defined(int x) : int\n\n"
                              "fun main() {\n    println(nowhere_defined(1))\n}\n");
  options.target = "wasm32";
  options.output = dir_ / "prog.wasm";
  auto built = compile_file(options);
  ASSERT_FALSE(built.ok());
  // The fixed first line is followed by the linker's own text, which has to name the missing
  // function for the message to be of use.
  EXPECT_NE(built.error().text().find("não consegui produzir o .wasm:\n"), std::string::npos) << built.error().text();
  EXPECT_NE(built.error().text().find("nowhere_defined"), std::string::npos) << built.error().text();
  // A failed link must not leave a module that could be taken for a good one.
  EXPECT_FALSE(fs::exists(*options.output));
}

// The module's own printf, malloc and string functions against the C
// library's: one C source, linked once natively and once into a module.
TEST_F(WasmBuild, RuntimeLibraryAgreesWithTheCLibrary) {
  // The calls aim at edge cases. `%g` keeps six digits, so 999999.5 prints as 1e+06. "abcdef-123"
  // has ten characters and the buffer holds eight, so `snprintf` stores "abcdef-" and returns 10.
  // The `strcmp` result is reduced to its sign, since its size may differ between libraries. The
  // allocations between `strcpy` and `realloc` would show a heap that overwrites live blocks.
  dir_.write("forms.c", R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>
void forms(void) {
  printf("[%d|%5d|%-5d|%05d|%+d|%lld|%u|%llu]\n", 42, -42, 7, -3, 5, -9000000000LL, 4000000000u,
         18446744073709551615ULL);
  printf("[%x|%X|%#x|%o|%c|%s|%.2s|%8s|%-4s|%%|%*d]\n", 255, 255, 255, 8, 'z', "hey", "hello", "r", "l", 4, 7);
  double v[] = {0.0, 0.1, 1.5, -2.25, 3.14159265358979, 100.0, 1e20, 1e-5, 123456789.0, 0.000123456, -0.0,
                2.5, 1234567.0, 0.5, 999999.5};
  for (int i = 0; i < 15; i++) printf("%g %f %e %.3f %.10g\n", v[i], v[i], v[i], v[i], v[i]);
  char buf[8];
  int n = snprintf(buf, sizeof buf, "%s-%d", "abcdef", 123);
  printf("%s %d\n", buf, n);
  char *p = malloc(10);
  strcpy(p, "abc");
  for (int i = 0; i < 200; i++) {
    void *q = malloc((size_t)i * 13);
    free(q);
  }
  p = realloc(p, 100);
  strcat(p, "def");
  printf("%s %d %d %d\n", p, (int)strlen(p), strcmp(p, "abd") < 0, strncmp(p, "abcx", 3));
  printf("%s|%d\n", strstr(p, "cd"), (int)strcspn(p, "d"));
  free(p);
}
)");
  std::string source =
      dir_.write("prog.vesk", "link \"forms.c\"\nextern fun forms()\n\nfun main() {\n    forms()\n}\n");
  CompileOptions native;
  native.source = source;
  native.output = dir_ / "prog";
  auto built = compile_file(native);
  ASSERT_TRUE(built.ok()) << built.error().fmt();
  process::Command run;
  run.argv = {*native.output};
  // The native output is the expected text, so nothing is written down by hand that could differ
  // from the C library in use.
  run.capture_stdout = true;
  auto expected = process::run(run);
  ASSERT_TRUE(expected.ok());
  // Copying the native options and changing just target and output keeps both builds on the same
  // source and level.
  CompileOptions wasm = native;
  wasm.target = "wasm32";
  wasm.output = dir_ / "prog.wasm";
  built = compile_file(wasm);
  ASSERT_TRUE(built.ok()) << built.error().fmt();
  auto ran = run_in_node(*wasm.output);
  if (!ran) GTEST_SKIP() << "node is not installed";
  EXPECT_EQ(ran->out, expected->out) << ran->err;
}

}  // namespace
}  // namespace vevez
