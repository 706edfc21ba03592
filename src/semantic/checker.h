#pragma once
// The semantic checker's entry points: type-check a parsed Program with the
// exported declarations of the modules it imports, and hand back every error
// (E0201-E0286) and warning (W0201-W0204) found. Nothing here stops at the
// first problem.

#include <filesystem>
#include <optional>
#include <vector>

#include "modules/source_graph.h"
#include "parser/ast.h"
#include "semantic/context.h"
#include "semantic/expr_names.h"
#include "semantic/semantic_error.h"
#include "semantic/types.h"

namespace vevez {

// All in check_program.cpp.

struct CheckOptions {
  // The directory of the source file, against which imports resolve; without
  // it no import is loaded.
  std::optional<std::filesystem::path> import_dir;
  // The file being checked, when it is one: an import that names it is not
  // folded in again.
  std::optional<std::filesystem::path> source_path = std::nullopt;
};

// Checks one module of a graph with a fresh context: the exported
// declarations of the modules its imports name come from their nodes.
CheckResult check_module(const modules::SourceGraph& graph, modules::NodeId node);

// Checks a program with a fresh context, its imports read from import_dir.
CheckResult check_program(const Program& program, const CheckOptions& options);

// The same with a context of the caller's (a fresh one is CheckContext{};
// tests prepare one), which it consumes. `dir` is the directory of the source file, against which imports resolve;
// without it no import is loaded.
CheckResult check_program(CheckContext ctx, const Program& program, const std::optional<std::filesystem::path>& dir);

// The same, keeping only the errors (the build of an imported module).
std::vector<SemanticError> check_program_errors(CheckContext ctx, const Program& program,
                                                const std::optional<std::filesystem::path>& dir);

}  // namespace vevez
