#pragma once
// The modules a program imports, directly or through one another, each
// compiled on its own to an object through the object cache, and the `link`
// items met on the way prepared for the link.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build/module_graph.h"
#include "cli/build_files.h"
#include "cli/compile.h"
#include "cli/toolchain.h"
#include "support/result.h"

namespace vevez {

struct ModuleObjects {
  // Imported modules and compiled link sources, in the order met.
  std::vector<std::string> objects;
  // A newline and the LLVM text of each imported module, concatenated: the
  // runtime selection scans it beside the main module's.
  std::string text;
  // `link` items left for the final link to compile (a wasm build), in order.
  std::vector<std::string> link_sources;
  bool cpp = false;  // a `link` item names a C++ source
  // Objects this build made outside the object cache; removed with this
  // record, so it lives until the link is done. The user's own objects and
  // archives named by `link` items are never among them.
  TempFiles temporaries;
};

// Turns a module's LLVM text, written at `ll_path`, into the object at `object`.
using ModuleCompile = std::function<Result<Unit, CompileError>(const std::string& ll_path, const std::string& object)>;

struct ImportBuildOptions {
  uint8_t level = 2;
  bool verbose = false;
  std::optional<std::string> target;  // the request's triple, printed into each module
  std::vector<std::string> sanitize;  // sanitize_flags() of the request
  std::optional<std::string> cache_dir;
  // Names the tools in the cache key: another compiler, another object.
  std::string tool_identity;
  // Compile `link` sources here; false leaves them in link_sources as they are.
  bool prepare_links = true;
  // Some module of the program starts threads. It changes the printed text
  // of a module with string module variables, so the object cache, keyed by
  // that text, keeps the two builds apart.
  bool program_threads = false;
  ModuleCompile compile;
};

// Walks the graph's modules as the object build meets them (depth first,
// each module once, never the entry; see ModuleGraph::build_steps) and
// builds each one the graph lowered and passed through its auto-drop:
// optimised above level 0, printed and compiled. The first module that has
// an error ends the walk with it (see imported_module_error), a missing one
// with "import: ficheiro não encontrado: <path>".
Result<ModuleObjects, CompileError> build_imported_modules(const Toolchain& tools, build::ModuleGraph& graph,
                                                           const ImportBuildOptions& options);

// The LLVM text without the `declare` lines of symbols it never names
// elsewhere. A module declares everything the modules it imports export; an
// export added to one of them must not change the others' text, and with it
// their cache keys.
std::string drop_unused_declarations(std::string_view text);

// The cache key text of an imported module built with these options.
std::string import_cache_key_text(const ImportBuildOptions& options);

}  // namespace vevez
