// The module graph: every file of a program read and parsed once, however
// many modules import it and however they spell it; the walks the build and
// the reports make over it; each phase run once per module, from the trees
// the graph holds.

#include "build/module_graph.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "parser/front_end.h"
#include "temp_dir.h"

namespace vevez::build {
namespace {

namespace fs = std::filesystem;

// A diamond: main imports left and right, and both import base.
void write_diamond(const testing::TempDir& dir) {
  dir.write("main.vesk",
            "import { left } from \"lib/left\"\nimport { right } from \"lib/right\"\n"
            "fun main() {\n    println(left(1) + right(2))\n}\n");
  dir.write("lib/left.vesk",
            "import { base } from \"base\"\nexport fun left(int x) : int {\n    return base(x) + 1\n}\n");
  dir.write("lib/right.vesk",
            "import { base } from \"./base.vesk\"\nexport fun right(int x) : int {\n    return base(x) * 2\n}\n");
  dir.write("lib/base.vesk", "export fun base(int x) : int {\n    return x\n}\n");
}

// Counts the reads of each file by its canonical path.
struct CountingReader {
  std::map<std::string, int> reads;
  modules::SourceReader reader() {
    return [this](const fs::path& path) {
      ++reads[fs::weakly_canonical(path).native()];
      return parse_file(path);
    };
  }
};

TEST(ModuleGraph, EachFileOfADiamondIsReadOnceAndEveryPhaseReadsTheGraph) {
  testing::TempDir dir;
  write_diamond(dir);
  CountingReader counter;
  GraphOptions options;
  options.read = counter.reader();
  ModuleGraph graph = ModuleGraph::load(dir / "main.vesk", options);
  ASSERT_EQ(graph.size(), 4u);
  // The phases read nothing: with the files gone they find every module.
  fs::remove_all(dir / "lib");
  graph.check_all();
  graph.auto_drop_all();
  for (NodeId id = 0; id < graph.size(); ++id) {
    EXPECT_TRUE(graph.state(id).checked && graph.state(id).checked->errors.empty()) << graph.source(id).path;
    EXPECT_TRUE(graph.state(id).module.has_value()) << graph.source(id).path;
    EXPECT_TRUE(graph.state(id).facts.has_value()) << graph.source(id).path;
  }
  EXPECT_TRUE(graph.errors().empty());
  ASSERT_EQ(counter.reads.size(), 4u);
  for (const auto& [path, reads] : counter.reads) EXPECT_EQ(reads, 1) << path;
  // The entry declares the functions of the modules it imports, once each.
  const ir::Module& main = *graph.state(graph.entry()).module;
  std::vector<std::string> externs;
  for (const ir::ExternFn& x : main.externs) {
    if (x.aux_flag) externs.push_back(x.name);
  }
  EXPECT_EQ(externs, (std::vector<std::string>{"left", "right"}));
}

TEST(ModuleGraph, TwoSpellingsOfOneFileAreOneModule) {
  testing::TempDir dir;
  dir.write("lib/counter.vesk", "export int count = 0\n");
  fs::create_directory_symlink(dir / "lib", dir / "alias");
  dir.write("main.vesk",
            "import { count } from \"lib/counter\"\nimport linked from \"alias/counter\"\n"
            "import dotted from \"lib/../lib/counter.vesk\"\nimport gone from \"missing\"\n"
            "fun main() {\n    println(count)\n}\n");
  ModuleGraph graph = ModuleGraph::load(dir / "main.vesk", {});
  ASSERT_EQ(graph.size(), 3u);
  const modules::SourceNode& main = graph.source(graph.entry());
  ASSERT_EQ(main.imports.size(), 4u);
  EXPECT_EQ(main.imports[0].target, main.imports[1].target);
  EXPECT_EQ(main.imports[0].target, main.imports[2].target);
  const modules::SourceNode& missing = graph.source(*main.imports[3].target);
  EXPECT_FALSE(missing.is_file);
  EXPECT_FALSE(missing.canonical);
  EXPECT_TRUE(missing.read_error.has_value());
  graph.check_all();
  const std::vector<ModuleError> errors = graph.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].node, *main.imports[3].target);
  EXPECT_EQ(errors[0].kind, ModuleError::Kind::Missing);
}

std::vector<std::string> stems(const ModuleGraph& graph, const std::vector<BuildStep>& steps) {
  std::vector<std::string> out;
  for (const BuildStep& step : steps) {
    out.push_back(step.kind == BuildStep::Kind::Link ? "link:" + step.link->path.filename().native()
                                                     : graph.module_name(step.node));
  }
  return out;
}

TEST(ModuleGraph, TheBuildWalkGoesDepthFirstFromTheLastImport) {
  testing::TempDir dir;
  dir.write("main.vesk", "import a\nlink \"first.c\"\nimport b\nimport main\nfun main() {\n}\n");
  dir.write("a.vesk", "import c\nlink \"in_a.c\"\n");
  dir.write("b.vesk", "import d\nimport a\n");
  dir.write("c.vesk", "");
  dir.write("d.vesk", "import c\n");
  ModuleGraph graph = ModuleGraph::load(dir / "main.vesk", {});
  // The entry's imports first, in order, then the last one's own, and so on;
  // the entry itself is never a module of its build.
  EXPECT_EQ(stems(graph, graph.build_steps()),
            (std::vector<std::string>{"a", "link:first.c", "b", "d", "c", "link:in_a.c"}));
  std::vector<std::string> reported;
  for (NodeId id : graph.report_order()) reported.push_back(graph.module_name(id));
  EXPECT_EQ(reported, (std::vector<std::string>{"main", "a", "b", "d", "c"}));
}

TEST(ModuleGraph, DependencyGroupsPutImportsFirstAndACycleTogether) {
  testing::TempDir dir;
  dir.write("main.vesk", "import a\nimport c\nfun main() {\n}\n");
  dir.write("a.vesk", "import b\nimport c\n");
  dir.write("b.vesk", "import a\n");
  dir.write("c.vesk", "");
  ModuleGraph graph = ModuleGraph::load(dir / "main.vesk", {});
  std::vector<std::vector<std::string>> groups;
  for (const std::vector<NodeId>& group : graph.dependency_groups()) {
    groups.emplace_back();
    for (NodeId id : group) groups.back().push_back(graph.module_name(id));
  }
  EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"c"}, {"a", "b"}, {"main"}}));
}

// What a function returns travels across a cycle of imports: the function of
// one module that hands on an array made by the other owns it too.
TEST(ModuleGraph, FactsSettleAcrossAnImportCycle) {
  testing::TempDir dir;
  dir.write("main.vesk", "import { wrap } from \"a\"\nfun main() {\n    println(wrap()[0])\n}\n");
  dir.write("a.vesk", "import { make } from \"b\"\nexport fun wrap() : int[] {\n    return make()\n}\n");
  dir.write("b.vesk",
            "import { wrap } from \"a\"\nexport fun make() : int[] {\n    int[] made = [1, 2]\n    return made\n}\n");
  ModuleGraph graph = ModuleGraph::load(dir / "main.vesk", {});
  graph.auto_drop_all();
  ASSERT_TRUE(graph.errors().empty());
  const NodeId a = *graph.source(graph.entry()).imports[0].target;
  const NodeId b = *graph.source(a).imports[0].target;
  ASSERT_TRUE(graph.state(a).facts && graph.state(b).facts);
  const ir::passes::CalleeFacts& make = graph.state(b).facts->at("make");
  ASSERT_TRUE(make.returned_kind.has_value());
  EXPECT_EQ(graph.state(a).facts->at("wrap").returned_kind, make.returned_kind);
}

TEST(ModuleGraph, ErrorsComeModuleByModuleAtTheirEarliestStage) {
  testing::TempDir dir;
  dir.write("main.vesk", "import { f } from \"parse\"\nimport lexed\nimport typed\nfun main() {\n    f()\n}\n");
  dir.write("parse.vesk", "export fun f( {\n");
  dir.write("lexed.vesk", "export fun g() {\n    int x = $\n}\n");
  dir.write("typed.vesk", "export fun h() : int {\n    return \"no\"\n}\n");
  ModuleGraph graph = ModuleGraph::load(dir / "main.vesk", {});
  graph.check_all();
  std::vector<std::pair<std::string, ModuleError::Kind>> errors;
  for (const ModuleError& e : graph.errors()) errors.emplace_back(graph.module_name(e.node), e.kind);
  using K = ModuleError::Kind;
  EXPECT_EQ(errors, (std::vector<std::pair<std::string, K>>{
                        {"main", K::Check}, {"parse", K::Parse}, {"lexed", K::Lex}, {"typed", K::Check}}));
  // A module that does not parse is not checked, and not lowered.
  EXPECT_FALSE(graph.state(*graph.source(graph.entry()).imports[0].target).checked.has_value());
  EXPECT_FALSE(graph.lower(graph.entry()));
}

}  // namespace
}  // namespace vevez::build
