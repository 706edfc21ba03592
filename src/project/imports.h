#pragma once
// Import specifiers ("std:", "pkg:", absolute and relative paths) into source
// file paths, and the language home that holds `std` and `runtime`. Nothing
// here fails or caches: a specifier always gives a path, which may not exist.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vevez {

// What the language home is found from. `current()` reads the process: the
// variables (present and valid UTF-8, else none), the executable through
// /proc/self/exe and the home fixed when the driver was built.
struct HomeLookup {
  std::optional<std::string> vesk_home;
  std::optional<std::string> vesk_std;
  std::optional<std::filesystem::path> executable;
  std::filesystem::path built_home;

  static HomeLookup current();
};

std::filesystem::path resolve_import(std::string_view specifier, const std::filesystem::path& base_dir);

// Whether a specifier names no module at all, however it resolves: one holding
// NUL (which open() would cut short), a "pkg:" import that leaves its package,
// or a "std:" import that leaves the standard library (an absolute module path).
// Its resolved path must not be read.
bool import_refused(std::string_view specifier);
std::filesystem::path std_root();
std::filesystem::path home_dir();

// The same, against the given lookup instead of the process.
std::filesystem::path resolve_import(std::string_view specifier, const std::filesystem::path& base_dir,
                                     const HomeLookup& lookup);
std::filesystem::path std_root(const HomeLookup& lookup);
std::filesystem::path home_dir(const HomeLookup& lookup);

}  // namespace vevez
