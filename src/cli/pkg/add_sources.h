#pragma once
// How `vevez add` reads its arguments: flags apart from sources, and each
// source as a local directory, a git URL or a registry name, with the pin of
// its "@requirement" suffix.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/manifest.h"
#include "support/result.h"

namespace vevez::pkg {

// Non-empty arguments beginning with '-', and all the others, in order.
std::pair<std::vector<std::string>, std::vector<std::string>> partition_flags(const std::vector<std::string>& args);

// The last piece of a URL or path, without trailing '/' and ".git"; "pkg"
// when nothing is left.
std::string package_name_from_url(std::string_view source);

// A git URL for a source: known schemes and git@ addresses as they are, the
// code host's shorthand expanded, a host and path given https://.
Result<std::string> normalize_git_url(std::string_view source);

struct AddSource {
  enum class Kind : uint8_t { Local, Git, Registry };
  Kind kind;
  std::string text;           // without the requirement suffix
  std::optional<DepRef> pin;  // from the suffix
};

// Splits off the suffix (not for a local directory) and tells the form.
// `source` is trimmed and not empty.
AddSource classify_source(std::string_view source);

// The pin a suffix gives: a version requirement or a tag.
DepRef classify_pin(std::string_view suffix);

// "vevez add — ..." with its examples; it ends with a line end.
std::string add_usage();

}  // namespace vevez::pkg
