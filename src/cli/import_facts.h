#pragma once
// What the auto-drop pass of a module must know of the functions of the
// modules it imports: the drop kinds of their results and their sink
// parameters. Without them a caller could not release a string an imported
// function built for it.

#include <filesystem>
#include <string>

#include "ir/passes/drop_temps.h"
#include "parser/ast.h"

namespace vevez {

struct ImportedFacts {
  ir::passes::ModuleFacts functions;
  // Some imported module starts threads: with the importer's own answer, what
  // every module's auto-drop is told (string module variables of a module
  // that starts none can still be read while another thread replaces them).
  bool starts_threads = false;
};

// The facts of every function of every module `program` (read from `source`)
// imports, directly or through one another, each module summarised after the
// ones it imports. A module that cannot be read, checked or lowered adds
// nothing: its build reports why.
ImportedFacts imported_function_facts(const Program& program, const std::filesystem::path& source,
                                      const std::string& platform);

}  // namespace vevez
