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

// The facts of every function of every module `program` (read from `source`)
// imports, directly or through one another, each module summarised after the ones it imports. A
// module that cannot be read, checked or lowered adds nothing: its build
// reports why.
ir::passes::ModuleFacts imported_function_facts(const Program& program, const std::filesystem::path& source,
                                                const std::string& platform);

}  // namespace vevez
