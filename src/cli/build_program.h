#pragma once
// The back half of a compile request: from the printed LLVM text of the main
// module to an assembly file, an executable or a shared library.

#include <string>
#include <string_view>

#include "cli/compile.h"
#include "support/result.h"

namespace vevez {

// Writes the text to a temporary .ll (removed on every path), then runs llc
// for Assembly or selects and builds the runtime and links for Executable.
// Returns the path written.
Result<std::string, CompileError> build_from_llvm_text(const CompileOptions& options, std::string_view module_name,
                                                       const std::string& llvm_text);

}  // namespace vevez
