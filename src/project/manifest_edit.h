#pragma once
// Editing vesk.toml in place for init, add and remove: one dependency line at
// a time, keeping the other lines, comments and order. Every rewrite goes
// through a temporary file renamed over the manifest. Texts that would read
// back differently (a double quote, a line break, a key the reader would cut
// or split) are refused before anything is written.

#include <filesystem>
#include <optional>
#include <string_view>

#include "project/manifest.h"
#include "support/result.h"

namespace vevez {

// Writes a fresh manifest for package `name` unless `dir` already has one.
// Error: "write {path}: {system text}".
Status write_new_manifest(const std::filesystem::path& dir, std::string_view name);

// Puts "{name} = {spec.manifest_text()}" directly under [dependencies].
Status add_dependency(const std::filesystem::path& dir, std::string_view name, const DepSpec& spec);

// With a text, adds or replaces the name's line; without one, removes every
// line of the name from [dependencies]. Creates the manifest when it is missing.
Status add_dependency_to_text(const std::filesystem::path& dir, std::string_view name,
                              std::optional<std::string_view> text);

// Whether the manifest listed `name` (false when it cannot be read or parsed);
// the name's lines are removed in every case.
Result<bool> has_dependency(const std::filesystem::path& dir, std::string_view name);
// The same operation under the package manager's name for it.
Result<bool> remove_dependency(const std::filesystem::path& dir, std::string_view name);

}  // namespace vevez
