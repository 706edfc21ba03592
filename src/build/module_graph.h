#pragma once
// The module graph of one build: a program's files (src/modules) and what
// each phase made of each of them, computed once per file and handed on as
// values. Every command that builds or checks a program reads it: the
// compile driver's modes, the test runner, the object cache of imported
// modules.
//
//   ModuleGraph graph = ModuleGraph::load("app/main.vesk", options);
//   graph.check_all();                 // every module, once
//   graph.lower(graph.entry());        // the entry's IR, its imports' trees read from the graph
//   for (const ModuleError& e : graph.errors()) ...   // in a stable order
//
// Phases run on demand and remember what they made: asking twice does the
// work once. Each module's result is kept on its node until the caller takes
// it or the graph goes. The entry is node 0; imported modules follow in the
// order they were found (see src/modules/source_graph.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ir/lower/lower.h"
#include "ir/module.h"
#include "ir/ownership_error.h"
#include "ir/passes/drop_temps.h"
#include "modules/source_graph.h"
#include "semantic/checker.h"

namespace vevez::build {

using modules::NodeId;

struct GraphOptions {
  // The platform word every module is lowered for ("desktop", "mobile", "web").
  std::string platform = "desktop";
  // The entry is lowered with the test harness over its test blocks.
  bool test_mode = false;
  // The entry's auto-drop treats a struct reference copied into another
  // variable as shared; imported modules never do.
  bool keep_aliased = false;
  // Told of each file once it is read and parsed (the driver's -v line).
  std::function<void(const modules::SourceNode&)> on_read;
  // Reads a source file; parse_file when empty (tests count the calls).
  modules::SourceReader read;
  // Modules, and the functions of a large module, are handled on up to this
  // many threads; every result is the same whatever the number.
  size_t threads = 1;
  // Each module's bodies are ownership-checked as they are lowered and then
  // emptied, for a caller that reads nothing else of the IR (`check`): a
  // large module's IR is never held whole, nor the IR of many modules.
  bool check_as_lowered = false;
};

// What the phases made of one module.
struct ModuleState {
  // Whatever the checker returns, kept as it is: the lowering and the
  // reports read it. Absent until checked, and for a module that does not
  // read, lex or parse cleanly (it is not checked at all).
  std::optional<CheckResult> checked;
  // The lowered module, rewritten in place by the auto-drop pass and the
  // optimiser; absent until lowered or when the lowering failed.
  std::optional<ir::Module> module;
  // A construct the lowering cannot handle yet.
  std::optional<ir::LowerError> lower_error;
  // The ownership checker's findings, once it ran.
  std::optional<std::vector<OwnershipError>> ownership;
  // What callers in other modules rely on about this module's functions,
  // once its auto-drop ran.
  std::optional<ir::passes::ModuleFacts> facts;
  // An internal fault: malformed IR after a stage, or a pass that failed.
  std::optional<std::string> internal_error;
  bool lowered_tried = false;
  bool dropped = false;
  uint8_t optimized_level = 0;
};

// The errors that stop one module, of the earliest stage that has any: a
// module that does not lex reports no parse errors, one that does not parse
// no checker errors.
struct ModuleError {
  enum class Kind : uint8_t {
    Missing,     // no file where the import resolves
    Unreadable,  // read_error of the node
    Lex,
    Parse,
    Check,
    Lower,
    Ownership,
    Internal,
  };
  NodeId node;
  Kind kind;
};

// One step of the object build's walk: a module to compile, or a `link` item.
struct BuildStep {
  enum class Kind : uint8_t { Module, Link };
  Kind kind;
  NodeId node;                                // the module, or the node whose item it is
  const modules::ImportEdge* edge = nullptr;  // Module: the import that reached it first
  const modules::LinkItem* link = nullptr;    // Link
};

class ModuleGraph {
 public:
  // Reads the entry file and every module it imports, each once.
  static ModuleGraph load(const std::filesystem::path& entry, GraphOptions options);

  NodeId entry() const { return modules::SourceGraph::kEntry; }
  size_t size() const { return sources_.size(); }
  const modules::SourceGraph& sources() const { return sources_; }
  const modules::SourceNode& source(NodeId id) const { return sources_.node(id); }
  const ModuleState& state(NodeId id) const { return states_[id]; }
  const GraphOptions& options() const { return options_; }
  // The module name of a node: its file stem (the entry's names the build's products).
  std::string module_name(NodeId id) const;

  // ---- phases: each runs at most once per module ----
  // The phases of every module (`..._all`) share the modules among the
  // threads of GraphOptions::threads; they return once all are done. The
  // phases of one module run on the caller's thread alone.
  // Checks the module when it read, lexed and parsed cleanly.
  const std::optional<CheckResult>& check(NodeId id);
  void check_all();
  // Lowers a module that checked without errors; false when there is no module.
  bool lower(NodeId id);
  // Checks every module, then lowers every one that checks.
  void lower_all();
  // The ownership check of a lowered module, before its auto-drop.
  const std::vector<OwnershipError>& check_ownership(NodeId id);
  // The same for every module that lowers.
  void check_ownership_all();
  // Whether some module of the program starts threads: every module lowers
  // its string module variables' reads and writes under the runtime's lock
  // then. Lowers every module that checks.
  bool program_threads();
  // The auto-drop pass of every lowered module, in dependency order: each
  // module learns what it must of the functions of the modules it imports.
  // A module in an import cycle learns it of its whole cycle. Lowers every
  // module that checks first.
  void auto_drop_all();
  // The optimiser at this level (not 0) over a module after its auto-drop.
  void optimize(NodeId id, uint8_t level);

  // The lowered module of a node, for a last step of the caller's own (the
  // forms the printer needs); null when there is none.
  ir::Module* module(NodeId id) { return states_[id].module ? &*states_[id].module : nullptr; }
  // Takes the module out of its node (the printer's, once nothing else reads it).
  std::optional<ir::Module> take_module(NodeId id);
  // Frees the trees of every module: once lowered, nothing reads them.
  void release_trees() {
    for (NodeId id = 0; id < size(); ++id) sources_.release_tree(id);
  }
  // Hand over what the phases made, node by node, for a caller that would
  // rather not free it (a process about to exit): the graph keeps none of it.
  std::vector<Program> take_trees() { return sources_.take_trees(); }
  std::vector<CheckResult> take_check_results();
  std::vector<ir::Module> take_modules();

  // ---- walks ----
  // The object build's walk: the entry's items in order, each import's module
  // compiled when first met and its own items visited after the current
  // list, last-pushed first (depth first, back to the first import), and the
  // `link` items met on the way. Never the entry itself, never a module twice.
  std::vector<BuildStep> build_steps() const;
  // The entry, then every module as the build walk meets it.
  std::vector<NodeId> report_order() const;
  // Modules before the modules that import them (the entry last); a cycle's
  // members come together, as one group.
  std::vector<std::vector<NodeId>> dependency_groups() const;

  // The stopping errors of every module, in report order, of the phases run
  // so far (check, lower, ownership, auto-drop). Missing and unreadable
  // imported modules come too; the entry's read error is the caller's.
  std::vector<ModuleError> errors() const;
  // The stopping error of one module, if it has one.
  std::optional<ModuleError::Kind> error_of(NodeId id) const;

 private:
  ModuleGraph(modules::SourceGraph sources, GraphOptions options);
  void drop_group(const std::vector<NodeId>& group, ir::passes::ModuleFacts& known, bool threads);
  // Runs `phase` for every module, modules shared among the threads.
  void each_module(const std::function<void(NodeId)>& phase);
  void verify(NodeId id, const char* stage);

  GraphOptions options_;
  modules::SourceGraph sources_;
  std::vector<ModuleState> states_;
  std::optional<bool> program_threads_;
  bool dropped_all_ = false;
};

}  // namespace vevez::build
