// The ownership check run while a module is lowered, each body emptied once
// checked, finds what the check of the whole lowered module finds; when a
// body was read before a callee of its had a body of the name the check
// needs, it gives nothing and the graph checks the module whole.

#include "build/checked_as_lowered.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build/module_graph.h"
#include "temp_dir.h"

namespace vevez::build {
namespace {

std::vector<std::string> texts(const std::vector<OwnershipError>& findings) {
  std::vector<std::string> out;
  for (const OwnershipError& f : findings) {
    out.push_back(f.code() + " " + f.function + " " + (f.span ? std::to_string(f.span->start) : std::string("-")) +
                  ": " + f.message());
  }
  return out;
}

// The entry's findings as the graph gives them, checked as lowered or not.
std::vector<std::string> graph_findings(const std::filesystem::path& file, bool as_lowered, size_t threads) {
  GraphOptions options;
  options.check_as_lowered = as_lowered;
  options.threads = threads;
  ModuleGraph graph = ModuleGraph::load(file, options);
  graph.check_ownership_all();
  EXPECT_FALSE(graph.state(graph.entry()).lower_error.has_value());
  EXPECT_FALSE(graph.state(graph.entry()).internal_error.has_value()) << *graph.state(graph.entry()).internal_error;
  return texts(graph.check_ownership(graph.entry()));
}

// Lowers the entry with the checks told of its bodies: the checks' findings,
// or nothing when they gave none. `emptied` counts the bodies left without blocks.
std::optional<std::vector<std::string>> lowered_findings(const std::filesystem::path& file, size_t& emptied) {
  ModuleGraph graph = ModuleGraph::load(file, GraphOptions{});
  const std::optional<CheckResult>& checked = graph.check(graph.entry());
  EXPECT_TRUE(checked && checked->errors.empty());
  CheckedAsLowered checks(2);
  ir::LowerOptions options;
  options.module_name = "main";
  options.graph = &graph.sources();
  options.node = graph.entry();
  options.threads = 2;
  options.facts_of = [&graph](NodeId id) -> const CheckFacts* {
    const std::optional<CheckResult>& other = graph.check(id);
    return other ? &other->facts : nullptr;
  };
  options.on_bodies = [&checks](ir::Module& module) { checks.take(module); };
  auto lowered = ir::lower_program(*graph.source(graph.entry()).program, checked->facts, options);
  EXPECT_TRUE(static_cast<bool>(lowered));
  if (!lowered) return std::nullopt;
  emptied = 0;
  for (const ir::Body& b : lowered->functions) emptied += b.blocks.empty() ? 1 : 0;
  std::optional<std::vector<OwnershipError>> found = checks.finish(*lowered);
  if (!found) return std::nullopt;
  return texts(*found);
}

// Findings in many functions; callees declared after their callers, with
// inout and sink parameters; methods called before they are lowered; generic
// instances, lambdas and structs whose generated functions come last.
std::string program_with_findings() {
  std::string s =
      "struct Cell {\n    int v\n    string name\n\n    fun bump(inout int by) {\n        by = by + self.v\n    }\n}\n"
      "fun twice<T>(T x) : T {\n    return x\n}\n"
      "fun main() {\n    int x = 1\n    later(x, x)\n    println(x)\n}\n";
  for (int i = 0; i < 600; ++i) {
    const std::string k = std::to_string(i);
    s += "fun f" + k + "(int n) : int {\n";
    switch (i % 5) {
      case 0: s += "    int x = n\n    later(x, x)\n    return x\n"; break;
      case 1:
        s += "    Cell c = Cell { v: n, name: \"c" + k + "\" }\n    int by = 1\n    c.bump(by)\n    return by\n";
        break;
      case 2:
        s += "    string t = \"t" + k + "\"\n    take(t)\n    println(t)\n    auto g = fun (int y) : int => y + " + k +
             "\n    return twice(g(n))\n";
        break;
      case 3: s += "    Cell c = Cell { v: n, name: \"c\" }\n    Cell d = c\n    println(c.v)\n    return d.v\n"; break;
      default: s += "    return twice(n) + " + k + "\n";
    }
    s += "}\n";
  }
  return s + "fun later(inout int total, int by) {\n    total = total + by\n}\n" +
         "fun take(sink string s) {\n    println(s)\n}\n";
}

TEST(CheckedAsLowered, FindsWhatTheWholeModuleCheckFindsAndEmptiesEveryBody) {
  testing::TempDir dir;
  const std::filesystem::path file = dir.write("main.vesk", program_with_findings());
  const std::vector<std::string> whole = graph_findings(file, false, 1);
  ASSERT_GT(whole.size(), 100u);
  for (size_t threads : {1u, 4u}) EXPECT_EQ(graph_findings(file, true, threads), whole) << threads << " threads";
  size_t emptied = 0;
  std::optional<std::vector<std::string>> direct = lowered_findings(file, emptied);
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(*direct, whole);
  EXPECT_GT(emptied, 600u);
}

TEST(CheckedAsLowered, ABodyReadBeforeItsCalleeHadTheNeededBodyIsCheckedWholeAgain) {
  testing::TempDir dir;
  // `join` reads as a library function that borrows its arguments until the
  // program's own, which takes its first one exclusively, is lowered, some
  // batches of bodies after its caller.
  std::string program = "fun main() {\n    string s = \"a\"\n    join(s, s)\n}\n";
  for (int i = 0; i < 600; ++i) program += "fun f" + std::to_string(i) + "() : int {\n    return 1\n}\n";
  program += "fun join(inout string a, string b) {\n    a = a + b\n}\n";
  const std::filesystem::path file = dir.write("main.vesk", program);
  size_t emptied = 0;
  EXPECT_FALSE(lowered_findings(file, emptied).has_value());
  const std::vector<std::string> whole = graph_findings(file, false, 1);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(graph_findings(file, true, 1), whole);
}

}  // namespace
}  // namespace vevez::build
