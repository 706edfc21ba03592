#pragma once
// The package cache (.vesk/cache under HOME) and its bare git mirrors: one of
// the registry index, one per git dependency; and the small queries on them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project/version.h"
#include "support/result.h"

namespace vevez::pkg {

// .vesk/cache under HOME when it is set and not empty, else under `base`.
std::filesystem::path cache_dir(const std::filesystem::path& base);
// VESK_REGISTRY when it holds more than white space (used as it stands),
// else the default registry.
std::string registry_url();

// Fetches the registry mirror, or clones it on first use. A failed fetch
// keeps the copy fetched before, with a warning on standard error.
Result<std::filesystem::path> update_registry_mirror(const std::filesystem::path& base);
// The same for the mirror of one git dependency, named after it and its URL.
Result<std::filesystem::path> mirror_git_dependency(const std::filesystem::path& base, std::string_view name,
                                                    std::string_view url);

// Where the mirror of a git dependency lies, and whether it is there (a
// HEAD file in it), without fetching anything.
std::filesystem::path dependency_mirror_path(const std::filesystem::path& base, std::string_view name,
                                             std::string_view url);
bool mirror_exists(const std::filesystem::path& mirror);

// The file's text at HEAD; none when HEAD has no such path; an error when
// git fails otherwise.
Result<std::optional<std::string>> git_show_file(const std::filesystem::path& mirror, std::string_view path);
// The texts of many files at HEAD, in the order of `paths`, read by one git
// child; none for a path HEAD has no file at.
Result<std::vector<std::optional<std::string>>> git_show_files(const std::filesystem::path& mirror,
                                                               const std::vector<std::string>& paths);
// The tags that read as versions, in git's order.
Result<std::vector<TaggedVersion>> version_tags(const std::filesystem::path& mirror);
// The full commit id `rev` names in the mirror. Git reads `rev` as a
// revision only, never as an option, and only a full commit id is accepted.
Result<std::string> rev_parse_commit(const std::filesystem::path& mirror, std::string_view rev);
Result<std::string> remote_head_commit(const std::filesystem::path& mirror);

// 40 (or, for SHA-256 repositories, 64) lower-case hex digits.
bool is_commit_id(std::string_view text);

}  // namespace vevez::pkg
