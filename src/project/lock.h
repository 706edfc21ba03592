#pragma once
// vesk.lock: the exact outcome of a dependency resolution, one entry per
// package of the graph. A small line-based subset of TOML that this system
// writes and reads; the reader ignores keys it does not know.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace vevez {

struct LockedPackage {
  std::string name;
  std::string source;                     // DepSpec::source_string of the dependency it was installed from
  std::vector<std::string> dependencies;  // the names its own vesk.toml lists
  std::optional<std::string> version;     // as Version::display printed it
  std::optional<std::string> rev;         // the full commit id checked out
  std::optional<std::string> integrity;   // "sha256:" and 64 hex digits

  bool operator==(const LockedPackage&) const = default;
};

inline constexpr uint32_t kLockFormatVersion = 1;

struct Lockfile {
  uint32_t version = kLockFormatVersion;
  std::vector<LockedPackage> packages;

  // Packages by name, and each one's dependencies, in byte order; stable.
  void sort();
  // The file's text, byte for byte; an error names a value that would not
  // read back as it is (values are written without escapes).
  Result<std::string> serialize() const;
  // The first package of exactly that name.
  const LockedPackage* find(std::string_view name) const;

  bool operator==(const Lockfile&) const = default;
};

Result<Lockfile> parse_lock(std::string_view text);
// None when <dir>/vesk.lock is not a regular file.
Result<std::optional<Lockfile>> read_lock(const std::filesystem::path& dir);
// Sorts the lock, then replaces <dir>/vesk.lock whole.
Status write_lock(Lockfile& lock, const std::filesystem::path& dir);

// Trimmed, without one pair of matching double or single quotes.
std::string unquote(std::string_view value);
std::vector<std::string> parse_lock_dependencies(std::string_view inside);

// The lines printed after a resolution: the count, then "  {name} {label}".
std::string lock_summary(const std::vector<LockedPackage>& packages);

}  // namespace vevez
