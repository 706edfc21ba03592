#pragma once
// Vendoring a local package: its tree copied into deps/NAME.

#include <filesystem>

#include "support/result.h"

namespace vevez::pkg {

// Copies `source` (a canonical directory) to `destination`. The copy is made
// in a fresh directory beside the destination and then put in its place, so
// nothing of an earlier copy survives and a link at the destination is
// replaced, not followed. Entries named .git, .vesk and target are left out.
// A link whose target lies inside the source is made again as a link; a link
// that leads out of the source, a broken link and anything that is neither a
// file nor a directory is left out, each named on standard error. Links to
// directories are not followed, so no directory is walked twice.
Status copy_package_tree(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace vevez::pkg
