#pragma once
// Native code a program brings into its link: the [link] and [build] sections
// of the project's manifest (and of the dependencies it lets in), the answers
// of pkg-config about the packages they name, and single link files (objects
// and archives as they are, C and C++ sources through the object cache).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/compile.h"
#include "cli/toolchain.h"
#include "project/manifest.h"
#include "support/result.h"

namespace vevez {

// Libraries, pkg-config packages, objects, include directories and flags, in
// first-appearance order, each entry once.
using LinkInputs = LinkSettings;

// A path a manifest names: absolute as written, relative joined to the
// manifest's directory. None when a relative path climbs out of that
// directory ("../x", "a/../../x").
std::optional<std::filesystem::path> manifest_path(const std::filesystem::path& manifest_dir, const std::string& entry);

// One manifest's [link] lists with its relative object and include paths
// joined to `manifest_dir`; absolute paths stay as written. A relative path
// that climbs out of `manifest_dir` is refused: a manifest names files of its
// own project. `dependency`, when set, names the dependency the manifest
// belongs to: its flags and libraries then go through the allow-list of
// link_policy.h (relative -I and -L folders joined to its folder), and its
// files must lie inside its folder, absolute paths too.
Result<LinkInputs, CompileError> collect_link_section(const LinkSettings& link,
                                                      const std::filesystem::path& manifest_dir,
                                                      const std::optional<std::string>& dependency = std::nullopt);

// The project's link inputs for the source file: nothing outside a project;
// else the root manifest's [link] and [build] crates, then those of each
// dependency (descending name order, depth first). A dependency with link
// settings or crates must be named in the root's [link] deps list, or the
// build stops: its settings would otherwise run code nobody asked for.
// Crates build into a folder of the object cache (`cache_dir`) when there is
// one, else into their own target folder.
Result<LinkInputs, CompileError> manifest_link_inputs(const std::string& source,
                                                      const std::optional<std::string>& cache_dir);

// The compile and link flags pkg-config gives for the packages, in order.
Result<std::vector<std::string>, CompileError> manifest_pkg_config(const std::vector<std::string>& packages);

// True for the C++ extensions C, cc, cpp, cxx, c++ and CPP.
bool is_cpp_source(const std::filesystem::path& path);

// What one link file gives the link.
struct PreparedLinkInput {
  std::optional<std::string> object;  // none: a kind of file that is not linked
  bool temporary = false;             // compiled outside the object cache; the caller removes it
};

struct LinkSourceOptions {
  uint8_t level = 2;
  bool verbose = false;
  std::vector<std::string> sanitize;
  std::optional<std::string> cache_dir;
};

// An existing .o, .a, .so or .dylib passes as it is; a .c, .cc, .cpp, .cxx
// or .c++ source is compiled through the object cache; anything else gives
// no object. A missing file is an error.
Result<PreparedLinkInput, CompileError> prepare_link_input(const Toolchain& tools, const std::string& path,
                                                           const LinkSourceOptions& options);

}  // namespace vevez
