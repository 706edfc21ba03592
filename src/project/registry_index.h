#pragma once
// The registry: a git repository of entry files "index/{owner}/{name}.toml"
// that say where each package's repository is, and an alias file for plain
// names. Registry names are "owner/name" in lower-case ASCII.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"

namespace vevez {

inline constexpr std::string_view kAliasFilePath = "index/_aliases.toml";

// Lower-case ASCII letters, digits, '-', '_' and '.'; not "." or "..".
bool is_valid_name_part(std::string_view part);
// "owner/name" with exactly one '/' and two valid parts.
std::optional<std::pair<std::string, std::string>> split_package_name(std::string_view name);
// "index/{owner}/{name}.toml" for a valid registry name.
std::optional<std::string> index_path(std::string_view name);

struct IndexEntry {
  std::string name;
  std::string git;
  std::optional<std::string> description;
  std::optional<std::string> homepage;
  std::optional<std::string> tarball;  // read and kept; never written

  static Result<IndexEntry> parse(std::string_view text);
  // The entry file's text; an error names a value that would not read back
  // as it is (values are written without escapes).
  Result<std::string> format() const;
  bool operator==(const IndexEntry&) const = default;
};

// The alias file's pairs in file order; lines without '=' and pairs with an
// empty side are dropped. Never fails.
std::vector<std::pair<std::string, std::string>> parse_key_values(std::string_view text);

// Trimmed, without one pair of surrounding double quotes.
std::string unquote_index_value(std::string_view value);

}  // namespace vevez
