#pragma once
// The back half of a compile request: from the printed LLVM text of the main
// module to an assembly file, an executable or a shared library.

#include <string>
#include <string_view>

#include "cli/compile.h"
#include "parser/ast.h"
#include "support/result.h"

namespace vevez {

// Writes the text to a temporary .ll (removed on every path), then runs llc
// for Assembly, or for Executable builds the runtime, the program's `link`
// items and the manifest's link inputs and links a program or, for a wasm32
// target, a wasm module. program_threads (some module of the program starts
// threads) goes to the auto-drop of each imported module. Returns the path
// written.
Result<std::string, CompileError> build_from_llvm_text(const CompileOptions& options, std::string_view module_name,
                                                       const std::string& llvm_text, const Program& program,
                                                       bool program_threads);

}  // namespace vevez
