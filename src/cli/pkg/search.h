#pragma once
// What `vevez search` reads of the registry index and which entries a term finds.

#include <string>
#include <string_view>
#include <vector>

#include "project/registry_index.h"

namespace vevez::pkg {

// The entry files among the index's paths (one per line of `ls-tree
// --name-only`): under index/ at any depth, ending in .toml, never the alias
// file or anything else holding "_aliases".
std::vector<std::string> index_entry_paths(std::string_view listing);

// An empty query finds every entry; otherwise the lower-cased name or
// description must hold it. `query` is lower case already.
bool package_matches_query(std::string_view query, const IndexEntry& entry);

// The full Unicode lower case of a UTF-8 text.
std::string lower_case(std::string_view text);

}  // namespace vevez::pkg
