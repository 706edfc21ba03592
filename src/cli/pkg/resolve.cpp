#include "cli/pkg/resolve.h"

#include <algorithm>
#include <map>
#include <set>

#include "cli/pkg/install.h"
#include "cli/pkg/names.h"
#include "project/manifest.h"
#include "support/text_list.h"
#include "support/url.h"

namespace vevez::pkg {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProject = "your project";
// How often a settled package may be installed again after a later
// requirement rejected its version.
constexpr uint32_t kMaxRetries = 8;

struct DepRequest {
  std::string name;
  std::string requester;
  DepSpec spec;
  fs::path base_dir;  // the directory of the manifest that asks
  bool from_fetched_package = false;
};

std::string two_places(std::string_view name, const PackageDemand& demand, const DepRequest& request) {
  const auto& first = std::get<DepSpec::Git>(demand.spec.value);
  const auto& later = std::get<DepSpec::Git>(request.spec.value);
  std::string n(name);
  return "`" + n + "` is wanted from two different places:\n  " + demand.requesters.front() + " wants " +
         url::redact(first.url) + "\n  " + request.requester + " wants " + url::redact(later.url) +
         "\n  Two packages with the same name cannot both be vendored as deps/" + n + ".";
}

std::vector<std::string> requirement_lines(const PackageDemand& demand) {
  std::vector<std::string> lines;
  for (const auto& r : demand.requirements) lines.push_back(r.requester + " wants " + r.req.display());
  return lines;
}

// Whether the settled version (when it has one that reads) meets every requirement.
bool fits(const LockedPackage& settled, const PackageDemand& demand) {
  if (!settled.version) return true;
  auto version = Version::parse(*settled.version);
  if (!version) return true;
  return std::all_of(demand.requirements.begin(), demand.requirements.end(),
                     [&version](const Requirement& r) { return r.req.matches(*version); });
}

std::string could_not_settle(std::string_view name, const PackageDemand& demand) {
  return "could not settle on a version of `" + std::string(name) + "`: " + join(requirement_lines(demand), ", ");
}

// Only what the project reaches through the settled packages stays: a version
// that was rejected and installed again may have brought in others.
std::vector<LockedPackage> reachable(std::vector<LockedPackage> results, const std::vector<std::string>& roots) {
  std::map<std::string, const LockedPackage*> by_name;
  for (const auto& p : results) by_name.emplace(p.name, &p);
  std::set<std::string> seen;
  std::vector<std::string> todo(roots.begin(), roots.end());
  while (!todo.empty()) {
    std::string name = std::move(todo.back());
    todo.pop_back();
    if (!seen.insert(name).second) continue;
    auto found = by_name.find(name);
    if (found == by_name.end()) continue;
    for (const auto& dep : found->second->dependencies) todo.push_back(dep);
  }
  std::vector<LockedPackage> kept;
  for (auto& p : results) {
    if (seen.count(p.name) != 0) kept.push_back(std::move(p));
  }
  return kept;
}

}  // namespace

Result<Lockfile> resolve_dependencies(const fs::path& project, bool frozen, bool quiet) {
  auto manifest = read_manifest(project);
  if (!manifest) return err(std::move(manifest).error());
  auto lock = read_lock(project);
  if (!lock) return err(std::move(lock).error());
  InstallSession session{project, std::move(*lock), frozen, quiet, std::nullopt};

  // The manifest's table is ordered by name: the name that sorts last is on
  // top of the stack and is installed first.
  std::vector<DepRequest> stack;
  std::vector<std::string> roots;
  for (const auto& [name, spec] : manifest->dependencies) {
    stack.push_back(DepRequest{name, std::string(kProject), spec, project, false});
    roots.push_back(name);
  }

  std::map<std::string, PackageDemand> demands;
  std::map<std::string, uint32_t> retries;
  std::vector<LockedPackage> results;
  while (!stack.empty()) {
    DepRequest request = std::move(stack.back());
    stack.pop_back();
    // The name becomes deps/NAME and a mirror's name: checked before either is touched.
    if (Status usable = check_dependency_name(request.name); !usable) return err(std::move(usable).error());

    auto [found, created] = demands.try_emplace(request.name);
    PackageDemand& demand = found->second;
    if (created) {
      demand.spec = request.spec;
      demand.base_dir = request.base_dir;
      demand.from_fetched_package = request.from_fetched_package;
    }
    demand.requesters.push_back(request.requester);

    if (const auto* git = std::get_if<DepSpec::Git>(&request.spec.value)) {
      const auto* first = std::get_if<DepSpec::Git>(&demand.spec.value);
      if (first != nullptr && first->url != git->url) return err(two_places(request.name, demand, request));
      if (git->pin && git->pin->kind == DepRef::Kind::Version) {
        auto req = VersionReq::parse(git->pin->text);
        if (!req) return err(std::move(req).error());
        demand.requirements.push_back(Requirement{request.requester, std::move(*req)});
      }
    }

    auto settled = std::find_if(results.begin(), results.end(),
                                [&request](const LockedPackage& p) { return p.name == request.name; });
    if (settled != results.end()) {
      if (fits(*settled, demand)) continue;
      if (++retries[request.name] > kMaxRetries) return err(could_not_settle(request.name, demand));
      std::erase_if(results, [&request](const LockedPackage& p) { return p.name == request.name; });
    }

    auto installed = install_package(session, request.name, demand);
    if (!installed) return err(std::move(installed).error());
    // A pin the installation cannot move (a tag) may give the same version
    // again: a requirement it still fails ends the resolution here, rather
    // than being locked as if it were met.
    if (!fits(installed->locked, demand)) return err(could_not_settle(request.name, demand));
    bool fetched = installed->fetched || demand.from_fetched_package;
    for (auto& [name, spec] : installed->dependencies) {
      stack.push_back(DepRequest{name, request.name, std::move(spec), installed->dir, fetched});
    }
    results.push_back(std::move(installed->locked));
  }

  Lockfile out;
  out.packages = reachable(std::move(results), roots);
  out.sort();
  return out;
}

}  // namespace vevez::pkg
