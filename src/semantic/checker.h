#pragma once
// The semantic checker's entry points: type-check a parsed Program with the
// exported declarations of the modules it imports, and hand back every error
// (E0201-E0282) and warning (W0201, W0202) found. Nothing here stops at the
// first problem.

#include <filesystem>
#include <optional>
#include <vector>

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

// Checks a program with a fresh context: the entry the driver and the lowering use.
CheckResult check_program(const Program& program, const CheckOptions& options);

// The same with a context of the caller's (a fresh one is CheckContext{};
// tests prepare one), which it consumes. `dir` is the directory of the source file, against which imports resolve;
// without it no import is loaded.
CheckResult check_program(CheckContext ctx, const Program& program, const std::optional<std::filesystem::path>& dir);

// The same, keeping only the errors (the build of an imported module).
std::vector<SemanticError> check_program_errors(CheckContext ctx, const Program& program,
                                                const std::optional<std::filesystem::path>& dir);

// Checks an imported module whose code the importer's lowering lowers itself
// (generic templates, default values): its expressions are recorded in the
// importer's facts, beside the importer's own, so that one set of facts reads
// them all. Its errors and declarations are dropped: the module's own build
// reports them.
void check_module_into(CheckFacts& facts, const Program& module, const std::optional<std::filesystem::path>& dir);

}  // namespace vevez
