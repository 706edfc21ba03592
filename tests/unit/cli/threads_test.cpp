// The number of threads a request uses changes nothing it produces: the LLVM
// text of `emit-ir` and the diagnostics of `check` are the same on one
// thread and on eight.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/compile.h"
#include "scoped_env.h"
#include "scratch_dir.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What one request gives on `threads` threads: the written text, or the
// diagnostics of a failure.
std::string outcome(CompileOptions options, const std::string& threads) {
  testing::ScopedEnv env;
  env.set("VESK_THREADS", threads);
  auto built = compile_file(options);
  if (!built) return "failed:\n" + built.error().fmt();
  return options.emit == EmitKind::LlvmIr ? read(*built) : "ok";
}

// Many functions in one module, each of a few statements, most with a
// lambda or an interpolated string: enough for every thread to take some.
std::string many_functions(size_t n) {
  std::string s = "struct Cell {\n    int v\n    string name\n}\n";
  for (size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    s += "fun f" + k + "(int x) : string {\n    Cell c = Cell { v: x + " + k + ", name: \"c" + k +
         "\" }\n    auto g = fun (int y) : int => y * " + k + "\n    return \"${c.name}=${g(c.v)}\"\n}\n";
  }
  s += "fun main() {\n";
  for (size_t i = 0; i < n; i += 97) s += "    println(f" + std::to_string(i) + "(1))\n";
  return s + "}\n";
}

// Functions of several kinds in turn: plain ones, which are lowered side by
// side, and ones whose lowering adds to what the module holds (generic
// instances, struct texts, lambdas), which are lowered again in their place.
std::string mixed_functions(size_t n) {
  std::string s = "struct Cell {\n    int v\n    string name\n}\nfun twice<T>(T x) : T {\n    return x\n}\n";
  for (size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    s += "fun f" + k + "(int x) : int {\n";
    switch (i % 7) {
      case 3: s += "    string t = twice(\"t" + k + "\")\n    return twice(x) + t.len()\n"; break;
      case 5: s += "    Cell c = Cell { v: x, name: \"c" + k + "\" }\n    println(c)\n    return c.v\n"; break;
      case 6:
        if (i % 4 == 2) {
          s += "    auto g = fun (int y) : int => y + " + k + "\n    return g(x)\n";
          break;
        }
        [[fallthrough]];
      default: s += "    int t = x\n    for (int i = 0; i < " + k + "; i++) {\n        t += i\n    }\n    return t\n";
    }
    s += "}\n";
  }
  s += "fun main() {\n";
  for (size_t i = 0; i < n; i += 31) s += "    println(f" + std::to_string(i) + "(2))\n";
  return s + "}\n";
}

TEST(Threads, EmitIrIsTheSameOnOneThreadAndOnEight) {
  testing::ScratchDir dir;
  std::vector<fs::path> sources{fs::path(dir.write("many.vesk", many_functions(600))),
                                fs::path(dir.write("mixed.vesk", mixed_functions(900)))};
  // Every program of the corpus that imports modules: their graphs are read,
  // checked and lowered on every thread.
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VEVEZ_SOURCE_DIR) / "tests" / "cases")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".vesk") continue;
    fs::path cmd = entry.path();
    cmd.replace_extension(".cmd");
    const std::string args = read(cmd);
    if (args.find("args: run") == std::string::npos && args.find("args: compile") == std::string::npos) continue;
    if (read(entry.path()).find("import ") != std::string::npos) sources.push_back(entry.path());
  }
  ASSERT_GT(sources.size(), 10u);
  for (const fs::path& source : sources) {
    for (uint8_t level : {uint8_t{0}, uint8_t{2}}) {
      CompileOptions options;
      options.source = source.string();
      options.emit = EmitKind::LlvmIr;
      options.opt_level = level;
      options.output = dir / "out.ll";
      const std::string one = outcome(options, "1");
      EXPECT_EQ(one, outcome(options, "8")) << source << " at -O" << int(level);
    }
  }
}

// A construct the lowering refuses, in two functions among many lowered side
// by side: the first in the program is reported, whatever the threads.
TEST(Threads, LoweringRefusalIsTheFirstOnAnyNumberOfThreads) {
  testing::ScratchDir dir;
  std::string program = "struct Item {\n    string name\n}\n";
  for (int i = 0; i < 400; ++i) {
    const std::string k = std::to_string(i);
    program += "fun f" + k + "() : long {\n";
    program += i == 250 || i == 390 ? "    Item[][][] c = [[[Item { name: \"a\" }]]]\n    return c.len()\n"
                                    : "    long n = " + k + "\n    return n * 2\n";
    program += "}\n";
  }
  program += "fun main() {\n    println(f0())\n}\n";
  CompileOptions options;
  options.source = dir.write("refused.vesk", program);
  options.emit = EmitKind::LlvmIr;
  options.output = dir / "out.ll";
  const std::string one = outcome(options, "1");
  // Function 250's body starts on line 5 + 4 * 250.
  EXPECT_NE(one.find(":1005:"), std::string::npos) << one;
  EXPECT_EQ(one, outcome(options, "8"));
}

TEST(Threads, CheckReportsInTheSameOrderOnOneThreadAndOnEight) {
  testing::ScratchDir dir;
  // Findings in many functions of the program, and errors of several modules.
  std::string program =
      "import { a } from \"lib/a\"\nimport { b } from \"lib/b\"\n"
      "fun add(inout int total, int by) {\n    total = total + by\n}\n";
  for (int i = 0; i < 300; ++i) {
    program +=
        "fun f" + std::to_string(i) + "() {\n    int x = " + std::to_string(i) + "\n    add(x, x)\n    println(x)\n}\n";
  }
  program += "fun main() {\n    f0()\n}\n";
  CompileOptions options;
  options.source = dir.write("owned.vesk", program);
  options.emit = EmitKind::CheckOnly;
  dir.write("lib/a.vesk", "export fun a() : int {\n    return \"no\"\n}\n");
  dir.write("lib/b.vesk", "import { c } from \"c\"\nexport fun b( {\n");
  dir.write("lib/c.vesk", "export fun c() {\n    int x = 1\n    add(x, x)\n}\nfun add(inout int t, int by) {\n}\n");
  const std::string one = outcome(options, "1");
  EXPECT_NE(one.find("E0305"), std::string::npos) << one;
  EXPECT_EQ(one, outcome(options, "8"));
}

}  // namespace
}  // namespace vevez
