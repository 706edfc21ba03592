#pragma once
// The wasm32 build: the program's LLVM text and the freestanding runtime of
// the language home, compiled and linked by clang into one WebAssembly module.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/compile.h"
#include "cli/toolchain.h"
#include "support/result.h"

namespace vevez {

// The runtime sources every wasm module links, relative to the language home.
const std::vector<std::string>& wasm_runtime_sources();

// The clang arguments (without clang itself) that build `output`. Runtime
// sources missing from the home are left out: nothing is left unresolved for
// the host except the imports the runtime declares, so a call into a missing
// file fails the link instead of trapping at run time.
std::vector<std::string> wasm_arguments(const std::filesystem::path& home, const std::string& ll_path,
                                        const std::string& output, uint8_t level,
                                        const std::vector<std::string>& link_files);

// Builds the module at `output` (written whole or not at all). Link files are
// passed as they are: C sources among them are compiled for wasm32 too.
Result<Unit, CompileError> build_wasm(const Toolchain& tools, const std::filesystem::path& home,
                                      const std::string& ll_path, const std::string& output, uint8_t level,
                                      const std::vector<std::string>& link_files, bool verbose);

// One LLVM text file into a wasm32 object for the wasm link (an imported
// module), written whole or not at all.
Result<Unit, CompileError> compile_wasm_object(const Toolchain& tools, const std::string& ll_path,
                                               const std::string& object, uint8_t level, bool verbose);

}  // namespace vevez
