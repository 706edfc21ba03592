/*
 * Brings one dependency into the project and describes it for the lockfile. Path dependencies, and
 * bare versions vendored under deps/, are used where they lie. Git and registry ones are reduced
 * to a `GitSource`, then to a commit: `from_lock` is asked first, and `from_mirror` works it out
 * when the lock does not fit. The commit's tree is kept or checked out under deps/, and all routes
 * end in `describe`. The session supplies the lock and the frozen and quiet settings, and keeps
 * the registry mirror between calls.
 */
#include "cli/pkg/install.h"

#include <algorithm>
#include <set>

#include "cli/color.h"
#include "cli/pkg/git.h"
#include "cli/pkg/mirrors.h"
#include "cli/pkg/settings.h"
#include "cli/spinner.h"
#include "project/registry_index.h"
#include "project/tree_hash.h"
#include "support/file.h"
#include "support/url.h"

namespace vevez::pkg {
namespace {

namespace fs = std::filesystem;

// Where a git or registry package's files come from once its registry entry
// (if any) is read.
struct GitSource {
  // May carry credentials, so messages show it through `url::redact`.
  std::string url;
  std::optional<DepRef> pin;  // none: the repository's HEAD
};

struct Chosen {
  std::string commit;
  // Empty when the commit was reached without a version, as through HEAD, a branch or a tag that
  // does not read as one.
  std::optional<std::string> version;
};

std::string frozen_refusal(std::string_view name) {
  return "`" + std::string(name) +
         "` is not in vesk.lock, or the lock no longer satisfies vesk.toml.\n  --frozen means the lockfile must "
         "already be right; run `vevez install` without it to update.";
}

bool accepted_by_all(const std::vector<Requirement>& requirements, const Version& version) {
  // With no requirements the answer is true; `from_lock` relies on this for version pins and tests
  // for an empty list itself where no version is known.
  return std::all_of(requirements.begin(), requirements.end(),
                     [&version](const Requirement& r) { return r.req.matches(version); });
}

std::optional<Version> parsed_version(const std::optional<std::string>& text) {
  // Missing and unreadable text give the same result, so a lock entry with a malformed version is
  // treated as having none.
  if (!text) return std::nullopt;
  auto version = Version::parse(*text);
  if (!version) return std::nullopt;
  return *version;
}

bool is_hex(std::string_view text) {
  // Empty text is refused because each commit id starts with it, which would make an empty rev pin
  // match whatever was locked.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Result<fs::path> registry_mirror(InstallSession& session) {
  // One update per command, however many registry packages it installs.
  if (!session.registry_mirror) {
    auto mirror = update_registry_mirror(session.project);
    if (!mirror) return err(std::move(mirror).error());
    // A failed update is not stored, so the next registry package tries again.
    session.registry_mirror = std::move(*mirror);
  }
  return *session.registry_mirror;
}

Result<GitSource> registry_source(InstallSession& session, const DepSpec::Registry& registry) {
  auto mirror = registry_mirror(session);
  if (!mirror) return err(std::move(mirror).error());
  std::string name = registry.name;
  // A name that does not split is looked up as an alias. The first entry with that key wins, and
  // its value is used as the full name without a second alias lookup.
  if (!split_package_name(name)) {
    auto aliases = git_show_file(*mirror, kAliasFilePath);
    if (!aliases) return err(std::move(aliases).error());
    std::optional<std::string> target;
    // A missing alias file reads as an empty one, so the user is told that the name is not a
    // package name rather than that a file is absent.
    for (auto& [key, value] : parse_key_values(aliases->value_or(""))) {
      if (key == name) {
        target = std::move(value);
        break;
      }
    }
    if (!target) return err(not_a_package_name_message(name));
    name = std::move(*target);
  }
  auto path = index_path(name);
  if (!path) return err("`" + name + "` is not a valid package name");
  auto text = git_show_file(*mirror, *path);
  if (!text) return err(std::move(text).error());
  // The outer result reports a failure to read the mirror, the inner optional a file that is not
  // in it; the latter means an unknown package.
  if (!*text) return err(not_in_registry_message(name, url::redact(registry_url())));
  auto entry = IndexEntry::parse(**text);
  if (!entry) return err(std::move(entry).error());
  return GitSource{entry->git, registry.pin};
}

// Step B: the locked commit, when the lock entry still fits what is asked.
std::optional<Chosen> from_lock(const InstallSession& session, std::string_view name, const PackageDemand& demand,
                                const GitSource& source) {
  const LockedPackage* locked = session.lock ? session.lock->find(name) : nullptr;
  // A changed URL or registry name is a different package; a rev that is not
  // a full commit id names nothing for certain.
  if (locked == nullptr || locked->source != lock_source(demand.spec) || !locked->rev || !is_commit_id(*locked->rev)) {
    return std::nullopt;
  }
  Chosen chosen{*locked->rev, locked->version};
  std::optional<Version> version = parsed_version(locked->version);
  // Without a pin the request follows HEAD, which moves. The locked commit is therefore used under
  // --frozen, while a normal install works the commit out again. A branch pin is treated the same
  // way below.
  if (!source.pin) return session.frozen ? std::optional(chosen) : std::nullopt;
  const DepRef& pin = *source.pin;
  switch (pin.kind) {
    case DepRef::Kind::Branch: return session.frozen ? std::optional(chosen) : std::nullopt;
    case DepRef::Kind::Version: {
      auto req = VersionReq::parse(pin.text);
      // A locked version stays as long as it fits: with the pin `^1.2` and 1.4.0 locked, a newer
      // 1.5.0 in the repository does not change the choice. The other packages' requirements count
      // as well, so a new one can push the locked version out.
      if (!version || !req || !req->matches(*version) || !accepted_by_all(demand.requirements, *version)) {
        return std::nullopt;
      }
      return chosen;
    }
    case DepRef::Kind::Rev:
    case DepRef::Kind::Tag: break;
  }
  // With a known version each requirement must accept it. Without one there is nothing to compare,
  // so a single requirement is enough to reject the entry.
  if (version ? !accepted_by_all(demand.requirements, *version) : !demand.requirements.empty()) return std::nullopt;
  if (pin.kind == DepRef::Kind::Rev) {
    // A shortened rev fits when the locked commit begins with it: `ABC12` is lowered to `abc12`
    // and compared as a prefix, since the comparison is case sensitive.
    if (!is_hex(pin.text) || !chosen.commit.starts_with(lower(pin.text))) return std::nullopt;
    return chosen;
  }
  // A tag that reads as a version was locked with that version.
  auto tag_version = Version::parse(pin.text);
  // This catches a pin changed from one tag to another: a tag that reads as a version must show
  // the locked version, and any other tag needs an entry without a version.
  if (tag_version ? chosen.version != tag_version->display() : chosen.version.has_value()) return std::nullopt;
  fs::path mirror = dependency_mirror_path(session.project, name, source.url);
  // With no mirror there is nothing to check the tag against, so a normal install goes on to fetch
  // one.
  if (!mirror_exists(mirror)) return session.frozen ? std::optional(chosen) : std::nullopt;
  // The mirror as it stands, without a fetch: a tag moved since the lock was
  // written no longer fits. Under --frozen a tag the mirror does not know yet
  // is taken on the lock's word.
  auto commit = rev_parse_commit(mirror, pin.text);
  if (commit) return *commit == chosen.commit ? std::optional(chosen) : std::nullopt;
  return session.frozen ? std::optional(chosen) : std::nullopt;
}

// Step C: the commit worked out from the mirror.
Result<Chosen> from_mirror(const fs::path& mirror, std::string_view name, const PackageDemand& demand,
                           const GitSource& source) {
  if (!source.pin) {
    auto head = rev_parse_commit(mirror, "HEAD");
    if (head) return Chosen{std::move(*head), std::nullopt};
    // Asked when the mirror cannot resolve its own HEAD.
    auto remote = remote_head_commit(mirror);
    if (!remote) return err(std::move(remote).error());
    return Chosen{std::move(*remote), std::nullopt};
  }
  const DepRef& pin = *source.pin;
  if (pin.kind != DepRef::Kind::Version) {
    auto commit = rev_parse_commit(mirror, pin.text);
    if (!commit) return err(std::move(commit).error());
    std::optional<std::string> version;
    // Tags alone can give a version here; a branch or rev that happens to look like one does not.
    if (pin.kind == DepRef::Kind::Tag) {
      if (auto tag_version = Version::parse(pin.text)) version = tag_version->display();
    }
    return Chosen{std::move(*commit), std::move(version)};
  }
  auto req = VersionReq::parse(pin.text);
  if (!req) return err(std::move(req).error());
  // One version has to satisfy the pin and all other requests together. With the pin `^1.2`,
  // another package wanting `<1.5`, and tags for 1.4.0 and 1.6.0, the choice is 1.4.0.
  std::vector<VersionReq> all = {*req};
  for (const auto& r : demand.requirements) all.push_back(r.req);
  auto tags = version_tags(mirror);
  if (!tags) return err(std::move(tags).error());
  auto picked = highest_matching_version(*tags, all);
  if (!picked) {
    // The pin's own requirement leads the list: a registry request adds none
    // to the demand, and a repeated line is left out.
    std::vector<Requirement> wants = {{demand.requesters.empty() ? "your project" : demand.requesters.front(), *req}};
    wants.insert(wants.end(), demand.requirements.begin(), demand.requirements.end());
    return err(explain_version_conflict(name, url::redact(source.url), wants, *tags));
  }
  // The tag is resolved, not the version, because their spellings can differ, as in `v1.4.0` and
  // `1.4.0`.
  auto commit = rev_parse_commit(mirror, picked->tag);
  if (!commit) return err(std::move(commit).error());
  return Chosen{std::move(*commit), picked->version.display()};
}

// Checks the commit out beside the target, hashes it, compares the hash with
// the lock's when the lock names this commit, and only then puts it in place.
Result<std::string> check_out(const fs::path& mirror, const Chosen& chosen, std::string_view name,
                              const fs::path& target, const LockedPackage* locked) {
  file::remove_dir_leftovers(target);
  auto fresh = file::make_dir_beside(target);
  if (!fresh) return err("create " + target.string() + ": " + fresh.error().message());
  // Failures after this point go through here, so no unfinished directory is left beside the
  // target.
  auto fail = [&fresh](std::string message) -> Result<std::string> {
    std::error_code ignored;
    fs::remove_all(*fresh, ignored);
    return err(std::move(message));
  };
  // The work tree is named explicitly, so the files land in the fresh directory. The path `.`
  // makes git write files without moving the mirror's HEAD, which `from_mirror` reads for requests
  // without a pin.
  auto checked = run_git({"--git-dir", mirror.string(), "--work-tree", fresh->string(), "checkout", "--quiet",
                          "--force", chosen.commit, "--", "."});
  if (!checked) return fail(std::move(checked).error());
  auto hash = tree_hash(*fresh);
  if (!hash) return fail(std::move(hash).error());
  // The recorded hash says something about this commit alone. When the choice has moved to another
  // commit, different files are expected and the comparison is left out; the same holds for an
  // entry without a hash.
  if (locked != nullptr && locked->rev == chosen.commit && locked->integrity && *locked->integrity != *hash) {
    return fail("`" + std::string(name) + "`: the files of commit " + chosen.commit.substr(0, 7) +
                " do not match the integrity in vesk.lock.\n  vesk.lock or the repository was changed since it was "
                "locked; check both before trusting either.");
  }
  // Placement comes last, so a tree that failed the comparison does not replace the one installed
  // before.
  if (auto placed = file::replace_dir(*fresh, target); !placed) {
    return fail("clear " + target.string() + ": " + placed.error().message());
  }
  return std::move(*hash);
}

// Step D: the entry point, the package's own dependencies and its hash.
Result<InstalledPackage> describe(std::string_view name, const PackageDemand& demand, const fs::path& dir,
                                  std::optional<std::string> hash, const std::optional<Chosen>& chosen) {
  // `hash` is passed in when the caller has already computed it and is worked out here otherwise.
  // `chosen` is empty for directories used in place, whose lock entry then has neither version nor
  // rev.
  fs::path entry = lib_entry(dir);
  if (!file::is_file(entry)) {
    return err("`" + std::string(name) + "` has no entry point: expected " + entry.string() +
               "\n  A Vesk package is a directory with src/lib.vesk in it.");
  }
  InstalledPackage out;
  out.dir = dir;
  // Presumably consulted when the package's own path dependencies are installed.
  out.fetched = chosen.has_value();
  if (file::is_file(dir / "vesk.toml")) {
    auto manifest = read_manifest(dir);
    if (!manifest) return err(std::move(manifest).error());
    for (auto& [dep, spec] : manifest->dependencies) {
      out.locked.dependencies.push_back(dep);
      out.dependencies.emplace_back(dep, spec);
    }
  }
  // Sorting keeps the lock entry independent of the manifest's order. `out.dependencies`, with the
  // full specs, keeps the order in which it was read.
  std::sort(out.locked.dependencies.begin(), out.locked.dependencies.end());
  if (!hash) {
    auto computed = tree_hash(dir);
    if (!computed) return err(std::move(computed).error());
    hash = std::move(*computed);
  }
  out.locked.name = std::string(name);
  out.locked.source = lock_source(demand.spec);
  if (chosen) {
    out.locked.version = chosen->version;
    out.locked.rev = chosen->commit;
  }
  out.locked.integrity = std::move(hash);
  return out;
}

// Whether `path` stays inside `package`, by its words and by where its links lead.
bool stays_inside(const fs::path& package, const fs::path& path) {
  if (path.is_absolute()) return false;
  fs::path normal = path.lexically_normal();
  // Normalizing first exposes hidden climbs: `a/../../x` becomes `../x` and is refused, while
  // `a/../b` becomes `b` and may stay.
  if (!normal.empty() && *normal.begin() == "..") return false;
  std::error_code ec;
  fs::path real_package = fs::canonical(package, ec);
  if (ec) return false;
  // The words alone do not settle it: `sub/link` looks harmless but can be a link to a directory
  // elsewhere. The weak form accepts a path that does not exist yet, and a path that cannot be
  // resolved is refused.
  fs::path real = fs::weakly_canonical(package / path, ec);
  if (ec) return false;
  auto [p, r] = std::mismatch(real_package.begin(), real_package.end(), real.begin(), real.end());
  return p == real_package.end();
}

Result<InstalledPackage> install_path(std::string_view name, const PackageDemand& demand, const DepSpec::Path& spec) {
  fs::path written(spec.path);
  // The limit applies to requests from fetched packages, whose manifests come from elsewhere. The
  // check comes before the path is looked at as a directory, and it refuses absolute paths too.
  if (demand.from_fetched_package && !stays_inside(demand.base_dir, written)) {
    std::string requester = demand.requesters.empty() ? "a package" : "`" + demand.requesters.front() + "`";
    return err("`" + std::string(name) + "`: the path " + spec.path + " in the vesk.toml of " + requester +
               " leads out of that package; a git or registry package may only name paths inside itself");
  }
  // A relative path starts at the demand's base directory, not at the process's current one.
  fs::path dir = written.is_absolute() ? written : demand.base_dir / written;
  if (!file::is_dir(dir)) return err("`" + std::string(name) + "`: " + spec.path + " is not a directory");
  return describe(name, demand, dir, std::nullopt, std::nullopt);
}

}  // namespace

// Used both for writing an entry and for comparing with it in `from_lock`. User information in a
// URL thus stays out of the lock, and changing it does not make the entry look like another
// package.
std::string lock_source(const DepSpec& spec) { return url::without_userinfo(spec.source_string()); }

Result<InstalledPackage> install_package(InstallSession& session, std::string_view name, const PackageDemand& demand) {
  GitSource source;
  if (const auto* path = std::get_if<DepSpec::Path>(&demand.spec.value)) return install_path(name, demand, *path);
  if (std::holds_alternative<DepSpec::Req>(demand.spec.value)) {
    // A bare version is satisfied by a directory that is already there; nothing is fetched for it.
    auto dir = dependency_dir(session.project, Manifest{}, name);
    if (dir) return describe(name, demand, *dir, std::nullopt, std::nullopt);
    std::string n(name);
    return err("`" + n + " = \"\u2026\"` names a version but no source. A bare version is not looked up in the " +
               "registry:\n  write it as a git or registry dependency, or vendor it under deps/" + n + "/ yourself.");
  }
  if (const auto* git = std::get_if<DepSpec::Git>(&demand.spec.value)) {
    source = GitSource{git->url, git->pin};
  } else {
    auto found = registry_source(session, std::get<DepSpec::Registry>(demand.spec.value));
    if (!found) return err(std::move(found).error());
    source = std::move(*found);
  }

  std::optional<fs::path> mirror;
  std::optional<Chosen> chosen = from_lock(session, name, demand, source);
  if (!chosen) {
    // Stops before the dependency's mirror is fetched: --frozen accepts a commit from the lock or
    // none.
    if (session.frozen) return err(frozen_refusal(name));
    auto fetched = mirror_git_dependency(session.project, name, source.url);
    if (!fetched) return err(std::move(fetched).error());
    mirror = std::move(*fetched);
    auto worked_out = from_mirror(*mirror, name, demand, source);
    if (!worked_out) return err(std::move(worked_out).error());
    chosen = std::move(*worked_out);
  }

  fs::path target = session.project / "deps" / std::string(name);
  const LockedPackage* locked = session.lock ? session.lock->find(name) : nullptr;
  // The tree is reused when the lock names the chosen commit and the directory exists. For another
  // commit, `check_out` below replaces it.
  if (locked != nullptr && locked->rev == chosen->commit && file::is_dir(target)) {
    // The tree installed before is kept, and must still be what was locked.
    auto hash = tree_hash(target);
    if (!hash) return err(std::move(hash).error());
    // An entry without a recorded hash has nothing to compare with and is accepted; `describe`
    // then records the hash just computed.
    if (locked->integrity && *locked->integrity != *hash) {
      std::string n(name);
      return err("`" + n + "`: deps/" + n + " does not match vesk.lock: its files changed after they were " +
                 "installed.\n  Delete deps/" + n + " to have the locked commit checked out again, or make it a " +
                 "path dependency to keep the changes.");
    }
    return describe(name, demand, target, std::move(*hash), chosen);
  }

  // Still empty when the commit came from the lock but its tree was not reusable, for example
  // after deps/NAME was deleted. A reinstall that finds its tree in place skips this fetch.
  if (!mirror) {
    auto fetched = mirror_git_dependency(session.project, name, source.url);
    if (!fetched) return err(std::move(fetched).error());
    mirror = std::move(*fetched);
  }
  std::string label = chosen->version ? *chosen->version : chosen->commit.substr(0, 7);
  std::string shown = std::string(name) + " " + label;
  Spinner spinner = Spinner::start("installing " + shown);
  auto hash = check_out(*mirror, *chosen, name, target, locked);
  // The spinner is ended on both paths before the result is examined, so an error is not returned
  // while it is running.
  if (!hash || session.quiet) {
    spinner.stop();
  } else {
    std::move(spinner).finish(paint_green("+"), shown);
  }
  if (!hash) return err(std::move(hash).error());
  return describe(name, demand, target, std::move(*hash), chosen);
}

std::string explain_version_conflict(std::string_view name, std::string_view url,
                                     const std::vector<Requirement>& requirements,
                                     const std::vector<TaggedVersion>& tags) {
  std::string out = "no version of `" + std::string(name) + "` satisfies everything that wants it:\n";
  std::set<std::string> written;
  for (const auto& r : requirements) {
    std::string line = "  " + r.requester + " wants " + r.req.display() + "\n";
    // The set drops repeated lines while the order of first appearance is kept. Repeats occur when
    // the pin's requirement, put first by `from_mirror`, is also among the demand's.
    if (written.insert(line).second) out += line;
  }
  if (tags.empty()) {
    out += "  " + std::string(url) + " has no version tags at all.\n";
  } else {
    std::vector<std::string> versions;
    for (const auto& t : tags) versions.push_back(t.version.display());
    std::sort(versions.begin(), versions.end());
    out += "  " + std::string(url) + " has: ";
    for (size_t i = 0; i < versions.size(); ++i) out += (i ? ", " : "") + versions[i];
    out += "\n";
  }
  out +=
      "  Nothing here can fix that but the packages themselves: one of them\n           has to accept the other's "
      "version.\n";
  return out;
}

}  // namespace vevez::pkg
