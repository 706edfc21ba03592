#pragma once
// What a dependency may bring into the build. The project's own manifest
// passes any flag it likes; a dependency's flags and libraries go through an
// allow-list, and every file it names (manifest paths and `link` items of its
// modules) must lie inside its own folder and needs the project's consent
// ([link] deps). A downloaded package can then never make the compiler or
// linker load a plugin, read a response file or write outside the build.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "project/manifest.h"
#include "support/result.h"

namespace vevez {

// The argument as it goes to the tools (relative -I and -L folders joined to
// `dep_dir`), or the reason it is refused. `dep_dir` is the dependency's folder.
Result<std::string> dependency_flag(const std::string& arg, const std::filesystem::path& dep_dir);

// A library name a dependency lists in [link] libs: a plain name ("ssl",
// ":libz.a"), or a flag the allow-list admits. The reason otherwise.
Result<std::string> dependency_lib(const std::string& lib, const std::filesystem::path& dep_dir);

// A pkg-config package name a dependency may ask about: a plain name, never a
// path to a .pc file of its own.
bool plain_package_name(const std::string& name);

// True when `path` lies inside `dir`, compared lexically and, for the parts
// that exist, through their links: a link inside the folder that points out of
// it is outside.
bool inside_folder(const std::filesystem::path& path, const std::filesystem::path& dir);

// A dependency the build reaches: its folder, its manifest as read, and
// whether the project lets its native code in (named in the root's [link] deps).
struct ReachedDependency {
  std::string name;
  std::filesystem::path dir;
  Result<Manifest> manifest;
  bool allowed = false;
};

// Every dependency the project at `root` reaches, those its dependencies
// bring too, in the order of walk_dependencies (link order).
std::vector<ReachedDependency> reached_dependencies(const std::filesystem::path& root, const Manifest& manifest);

// The dependencies of the project a source file belongs to, with their folders
// and whether the project lets their native code in.
class DependencyFolders {
 public:
  // Empty outside a project, or when its manifest cannot be read (the
  // manifest's own reader reports that).
  static DependencyFolders of_project(const std::string& source);

  struct Dependency {
    std::string name;
    std::filesystem::path dir;  // absolute and normal
    bool allowed = false;       // named in the root's [link] deps
  };

  // The dependency whose folder holds `file`, if any (the innermost one): by
  // the path it was reached by, or by where its links lead.
  const Dependency* owner_of(const std::filesystem::path& file) const;

  // A `link "path"` item of the module at `module`, resolved to `target`:
  // refused when the module belongs to a dependency the project did not let
  // in, or when the target lies outside that dependency's folder.
  Result<Unit> check_link_item(const std::filesystem::path& module, const std::string& written,
                               const std::filesystem::path& target) const;

 private:
  std::filesystem::path root_;
  std::vector<Dependency> deps_;
};

}  // namespace vevez
