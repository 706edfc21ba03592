#pragma once
// Cargo crates a manifest's [build] section lists, built as static libraries
// for the program's link.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/compile.h"
#include "support/result.h"

namespace vevez {

struct CrateOutputs {
  std::vector<std::string> archives;  // one per crate, in entry order
  std::vector<std::string> libs;      // native libraries they need, without "-l", each once
};

// Builds each crate (an absolute directory, or one relative to
// `manifest_dir` that stays inside it) in release mode with cargo, run by
// argument vector in the crate's own directory. With `cache_dir` cargo's
// output goes to a folder of the object cache named after the crate's
// directory, else to the crate's own target folder. The archive is the one of
// the crate's library target, as cargo reports it. No entries: nothing runs.
Result<CrateOutputs, CompileError> build_cargo_crate(const std::filesystem::path& manifest_dir,
                                                     const std::vector<std::string>& entries,
                                                     const std::optional<std::string>& cache_dir);

// The library target's name as the archive spells it: [lib] name, else
// [package] name, with '-' written '_'. None when Cargo.toml names neither.
std::optional<std::string> crate_library_name(const std::string& cargo_toml);

// The static library cargo's JSON messages (one object a line) report for
// the crate whose manifest is `cargo_toml`: the ".a" among the file names of
// its compiler-artifact message. None when cargo reported none.
std::optional<std::string> reported_static_archive(std::string_view messages, const std::filesystem::path& cargo_toml);

// The names after "native-static-libs:" on the lines of rustc's output,
// without "-l", appended to `libs` unless present.
void append_native_static_libs(const std::string& output, std::vector<std::string>& libs);

}  // namespace vevez
