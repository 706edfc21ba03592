#pragma once
// Settling a project's whole dependency graph on one package per name, each
// installed under deps/ (or found in place), into a new lock.

#include <filesystem>

#include "project/lock.h"
#include "support/result.h"

namespace vevez::pkg {

// Nothing is written to vesk.lock here; packages are installed as a side
// effect. `frozen` and `quiet` are handed to every install.
Result<Lockfile> resolve_dependencies(const std::filesystem::path& project, bool frozen, bool quiet);

}  // namespace vevez::pkg
