#pragma once
// Making one settled package available under deps/ and describing it for the
// lock: a path package is used in place, a bare version must already lie in
// deps/NAME, a git or registry package is checked out of its cached mirror.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/lock.h"
#include "project/manifest.h"
#include "project/version.h"
#include "support/result.h"

namespace vevez::pkg {

struct Requirement {
  std::string requester;
  VersionReq req;
};

// Everything known about one name during a resolution.
struct PackageDemand {
  DepSpec spec;  // of the first request
  // The directory of the manifest that made the first request: its relative
  // paths are joined to it.
  std::filesystem::path base_dir;
  // Whether that manifest belongs to a git or registry package, whose paths
  // must stay inside it.
  bool from_fetched_package = false;
  std::vector<std::string> requesters;    // every request's, in arrival order
  std::vector<Requirement> requirements;  // from git requests pinned with `version`
};

// What one command knows across its packages: the project, the lock it
// started from, its flags, and the registry mirror once it was updated.
struct InstallSession {
  std::filesystem::path project;
  std::optional<Lockfile> lock;
  bool frozen = false;
  bool quiet = false;
  std::optional<std::filesystem::path> registry_mirror;
};

struct InstalledPackage {
  LockedPackage locked;
  std::vector<std::pair<std::string, DepSpec>> dependencies;  // from its own vesk.toml
  std::filesystem::path dir;
  bool fetched = false;  // a git or registry package
};

Result<InstalledPackage> install_package(InstallSession& session, std::string_view name, const PackageDemand& demand);

// The lock's source of a spec: DepSpec::source_string without URL credentials.
std::string lock_source(const DepSpec& spec);

std::string explain_version_conflict(std::string_view name, std::string_view url,
                                     const std::vector<Requirement>& requirements,
                                     const std::vector<TaggedVersion>& tags);

}  // namespace vevez::pkg
