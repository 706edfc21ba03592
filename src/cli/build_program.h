#pragma once
// The back half of a compile request: from the printed LLVM text of the main
// module to an assembly file, an executable or a shared library.

#include <string>
#include <string_view>

#include "build/module_graph.h"
#include "cli/compile.h"
#include "support/result.h"

namespace vevez {

// Writes the text to a temporary .ll (removed on every path), then runs llc
// for Assembly, or for Executable builds the runtime, the program's `link`
// items and the manifest's link inputs and links a program or, for a wasm32
// target, a wasm module; the imported modules and `link` items come from the
// graph, whose modules have had their auto-drop pass. program_threads (some
// module of the program starts threads) keys their cached objects. Returns
// the path written.
Result<std::string, CompileError> build_from_llvm_text(const CompileOptions& options, std::string_view module_name,
                                                       const std::string& llvm_text, build::ModuleGraph& graph,
                                                       bool program_threads);

}  // namespace vevez
