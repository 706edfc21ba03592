#pragma once
// The lowering's entry point: one checked Program into one IR Module.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ir/module.h"
#include "modules/source_graph.h"
#include "parser/ast.h"
#include "semantic/facts.h"
#include "support/result.h"
#include "support/span.h"

namespace vevez::ir {

// A construct the lowering cannot translate: the compile ends with this
// message at this location instead of producing a partial module.
struct LowerError {
  std::string message;
  Span span;
};

struct LowerOptions {
  std::string module_name;
  // The module graph that holds the program as node `node`: the imported
  // modules' trees come from there. Without one, the program's imports are
  // read here, resolved against base_dir (the source file's directory).
  const modules::SourceGraph* graph = nullptr;
  modules::NodeId node = modules::SourceGraph::kEntry;
  std::string base_dir = ".";
  // The facts of the check of another module of the graph (null when it was
  // not checked): the code of it the lowering lowers itself, its generic
  // templates and default values, is read with them. Without it, such
  // modules are checked here.
  std::function<const CheckFacts*(modules::NodeId)> facts_of;
  // Build the test harness `main` over the program's test blocks.
  bool test_mode = false;
  // In test mode, the file's name and text: a `?` that meets an Err inside a
  // test reports the test failed at its line and column.
  std::string source_name;
  std::string_view source_text;
  // "desktop", "mobile" or "web".
  std::string platform = "desktop";
  // Threads the program's functions may be lowered on; the module is the
  // same for any number.
  size_t threads = 1;
  // Told of the module's bodies so far, at points where none is being
  // lowered, in batches: it may empty a body it is done with (no blocks,
  // locals or parameters; its name and id kept), which the lowering never
  // reads again. Unset, the lowering keeps every body.
  std::function<void(Module&)> on_bodies;
};

// An imported file's module name: its stem with one "_" for each character
// that is no ASCII letter, digit or "_"; "module" without a stem.
std::string sanitize_module_name(const std::filesystem::path& path);
// The symbol of the function `name` of the module named `module` (as
// sanitize_module_name gives it) when a module that imports it calls it from
// code of the module it lowers itself (a generic's instance, a default
// value): the module's own functions outside its exports included.
std::string module_fn_key(std::string_view module, std::string_view name);

// The program must have passed the checker, whose facts about it the
// lowering reads (types of expressions, callees, declarations); both must
// outlive the call, as must the graph.
Result<Module, LowerError> lower_program(const Program& program, const CheckFacts& facts, const LowerOptions& options);

}  // namespace vevez::ir
