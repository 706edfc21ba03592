#pragma once
// The project manifest vesk.toml: its records and the reader of its line-based
// TOML subset. Errors are plain texts "vesk.toml:{line}: ..." naming the
// physical line on which the offending entry begins.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/result.h"

namespace vevez {

// The pin of a git or registry dependency.
struct DepRef {
  enum class Kind : uint8_t { Tag, Branch, Rev, Version };
  Kind kind;
  std::string text;

  // The inline-table key that writes this pin: "tag", "branch", "rev" or "version".
  std::string_view key() const;
  bool operator==(const DepRef&) const = default;
};

// Where one dependency comes from, as written in [dependencies].
struct DepSpec {
  struct Path {
    std::string path;  // as written; relative to the manifest's directory
    bool operator==(const Path&) const = default;
  };
  // A bare version requirement: no source of its own, so only a package
  // vendored under deps/ by hand can satisfy it. Its lock source is "registry".
  struct Req {
    std::string req;
    bool operator==(const Req&) const = default;
  };
  struct Git {
    std::string url;
    std::optional<DepRef> pin;
    bool operator==(const Git&) const = default;
  };
  // A package of the registry by its registry name: "owner/name", or a plain
  // name the registry's alias file maps to one. Its lock source is
  // "registry+" and this name as written; the registry's index URL is a
  // setting of the package manager, not of the manifest.
  struct Registry {
    std::string name;
    std::optional<DepRef> pin;
    bool operator==(const Registry&) const = default;
  };

  std::variant<Path, Req, Git, Registry> value;

  // The right-hand side of the dependency's line, texts inserted as they are.
  std::string manifest_text() const;
  // Where the lock file says the package comes from: "registry", "path+{}",
  // "git+{}" or "registry+{}".
  std::string source_string() const;
  bool operator==(const DepSpec&) const = default;
};

struct LinkSettings {
  std::vector<std::string> libs;
  std::vector<std::string> pkg_config;
  std::vector<std::string> objects;  // objects, archives and sources to link
  std::vector<std::string> include;
  std::vector<std::string> flags;

  // Appends each list of `other` to the same list here, skipping entries the
  // list already holds (as it grows, so duplicates within `other` go too).
  void merge_manifest(const LinkSettings& other);
  bool operator==(const LinkSettings&) const = default;
};

struct Manifest {
  LinkSettings link;
  std::vector<std::string> build;  // crate directories, as written
  // [link] deps: the dependencies whose own [link] and [build] the build may
  // apply (their flags and build scripts run on the user's machine).
  std::vector<std::string> link_deps;
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::map<std::string, DepSpec> dependencies;
};

Result<Manifest> parse_manifest(std::string_view text);
// Reads `dir`/vesk.toml; "cannot read {path}: {system text}" when it cannot be read.
Result<Manifest> read_manifest(const std::filesystem::path& dir);

// The nearest directory at or above `start` (a regular file stands for its
// parent) that holds a regular file vesk.toml. The walk is lexical: it never
// leaves a relative start for the directories above the working directory.
std::optional<std::filesystem::path> find_project_root(const std::filesystem::path& start);

// The directory a dependency of the manifest in `root` lies in, if any.
std::optional<std::filesystem::path> dependency_dir(const std::filesystem::path& root, const Manifest& manifest,
                                                    std::string_view name);

// Every dependency the project at `root` reaches, those its dependencies bring
// too, each once: depth first, the root's last name first (link order). Only a
// dependency with a folder is visited; `visit` gets its name, folder and
// manifest as read, and the walk goes into its own dependencies when that
// manifest was read. A visit that returns false ends the walk.
using DependencyVisit =
    std::function<bool(const std::string& name, const std::filesystem::path& dir, const Result<Manifest>& dep)>;
void walk_dependencies(const std::filesystem::path& root, const Manifest& manifest, const DependencyVisit& visit);

// src/lib.vesk, lib.vesk or mod.vesk in `dir`, the first that is a regular
// file; src/lib.vesk when none is.
std::filesystem::path lib_entry(const std::filesystem::path& dir);

// The reader's steps, for readers of the sections this one ignores.
Result<std::string> parse_string_value(std::string_view text, size_t line);
Result<std::vector<std::string>> parse_list_value(std::string_view text, size_t line);
std::optional<std::string> inline_table_get(std::string_view table, std::string_view key);
std::optional<DepRef> read_dep_ref(std::string_view table);
// The physical lines of a manifest text: split at "\n" with a "\r" before it
// dropped; a last line without "\n" counts, an empty text has none.
std::vector<std::string_view> manifest_lines(std::string_view text);
// Whether a physical line begins a list that continues over the lines below
// it (its comment-free part holds '=' and '[' but no ']').
bool opens_continued_list(std::string_view line);

}  // namespace vevez
