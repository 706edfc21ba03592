/*
 * Gathers the native code that goes into a program's link, through three separate entry points.
 * manifest_link_inputs finds the project, merges the root manifest and then its dependencies into
 * one LinkInputs, and builds their crates on the way; a dependency that asks for something passes
 * the consent check before anything of it is collected or built. manifest_pkg_config turns package
 * names into tokens by running the tool, and prepare_link_input turns one file into something
 * linkable. The functions share no state: results travel by return value, and the first error ends
 * the call and drops what was gathered.
 */
#include "cli/link_inputs.h"

#include <algorithm>
#include <cctype>

#include "cli/cargo_crates.h"
#include "cli/link_policy.h"
#include "cli/object_cache.h"
#include "cli/runtime_files.h"
#include "support/file.h"
#include "support/process.h"
#include "support/text_list.h"
#include "support/utf8.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

// One non-empty list among the six is enough to need the project's consent. A dependency with all
// of them empty is skipped by manifest_link_inputs, so it needs no entry in the root's deps list.
bool asks_for_anything(const Manifest& manifest) {
  const LinkSettings& link = manifest.link;
  return !link.libs.empty() || !link.pkg_config.empty() || !link.objects.empty() || !link.include.empty() ||
         !link.flags.empty() || !manifest.build.empty();
}

// `key` serves only the error text. The first entry that climbs out fails the whole list, so a
// caller gets every path or none. Whether the files exist is not checked here.
Result<std::vector<std::string>, CompileError> resolve_paths(const std::vector<std::string>& entries,
                                                             const fs::path& dir, std::string_view key) {
  std::vector<std::string> out;
  for (const std::string& entry : entries) {
    auto path = manifest_path(dir, entry);
    if (!path) {
      return Err{CompileError::message("vesk.toml in " + dir.string() + " lists `" + entry + "` in [link] " +
                                       std::string(key) + ", which lies outside its folder.\n  Paths there are " +
                                       "relative to the manifest's folder, or absolute.")};
    }
    out.push_back(path->string());
  }
  return out;
}

// One manifest's contribution: its [link] lists and the crates it builds.
Result<Unit, CompileError> merge_manifest_inputs(LinkInputs& into, const Manifest& manifest, const fs::path& dir,
                                                 const std::optional<std::string>& dependency,
                                                 const std::optional<std::string>& cache_dir) {
  // With `dependency` set, the allow-list runs inside this call, before the merge and before any
  // crate is built. A refused flag therefore leaves `into` untouched and starts no build.
  auto section = collect_link_section(manifest.link, dir, dependency);
  if (!section) return Err{std::move(section).error()};
  into.merge_manifest(*section);
  if (dependency) {
    // Every entry is checked before the first build starts, so one bad entry also keeps the good
    // ones from running. The root manifest skips this loop and may name crates elsewhere.
    for (const std::string& entry : manifest.build) {
      fs::path crate(entry);
      // A relative entry is joined first, because inside_folder would otherwise take it from the
      // current directory. In /p/deps/x, `native` is tested as /p/deps/x/native, while `../y`
      // comes to /p/deps/y and is refused.
      if (!inside_folder(crate.is_absolute() ? crate : dir / crate, dir)) {
        return Err{CompileError::message("the dependency `" + *dependency + "` asks to build the cargo crate `" +
                                         entry + "`, which lies outside its folder.")};
      }
    }
  }
  auto crates = build_cargo_crate(dir, manifest.build, cache_dir);
  if (!crates) return Err{std::move(crates).error()};
  // What the crates produce goes after the manifest's own entries.
  for (const std::string& archive : crates->archives) append_unless_present(into.objects, archive);
  for (const std::string& lib : crates->libs) append_unless_present(into.libs, lib);
  return Unit{};
}

// Callers must tell two failures apart: an error Result from process::run itself, and an Output
// whose status is not a success.
Result<process::Output> run_pkg_config(std::vector<std::string> args) {
  process::Command command;
  command.argv = {"pkg-config"};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.capture_stdout = true;
  command.capture_stderr = true;
  return process::run(command);
}

// `why` is a fragment without a full stop, because the text adds one before the hint.
CompileError refused(const std::string& dependency, const std::string& what, const std::string& why) {
  return CompileError::message(
      "the dependency `" + dependency + "` asks to link with `" + what + "`, which is refused: " + why +
      ".\n  A dependency may pass include and library folders inside it, -D, -l " +
      "names and a few warning and language options; other flags belong in the project's " + "own vesk.toml.");
}

// A dependency's lists through the allow-list: flags and option-like library
// names it admits (folders joined to the dependency's own), plain package
// names, and files inside its folder.
Result<Unit, CompileError> admit_dependency_inputs(LinkInputs& inputs, const fs::path& dir,
                                                   const std::string& dependency) {
  // Flags are written back because the admitted form can differ: with `dir` /p/deps/x, `-Iinc`
  // becomes `-I/p/deps/x/inc`. Each entry must be complete on its own, so a bare `-I` with its
  // folder in the next entry is refused.
  for (std::string& flag : inputs.flags) {
    auto admitted = dependency_flag(flag, dir);
    if (!admitted) return Err{refused(dependency, flag, admitted.error())};
    flag = std::move(*admitted);
  }
  // An entry such as `-Lnative` is handled as a flag and comes back joined to `dir`, so this loop
  // writes back too.
  for (std::string& lib : inputs.libs) {
    auto admitted = dependency_lib(lib, dir);
    if (!admitted) return Err{refused(dependency, lib, admitted.error())};
    lib = std::move(*admitted);
  }
  // Stricter than the test collect_link_section applies to every manifest: `sub/foo.pc` passes
  // there and is refused here.
  for (const std::string& package : inputs.pkg_config) {
    if (!plain_package_name(package)) return Err{refused(dependency, package, "it is not a plain package name")};
  }
  // resolve_paths has already joined relative entries and turned away those that climb out. What
  // is left to catch is an absolute path elsewhere, or a link that leads out of the folder.
  for (const auto* list : {&inputs.objects, &inputs.include}) {
    for (const std::string& path : *list) {
      if (!inside_folder(path, dir)) return Err{refused(dependency, path, "it lies outside the dependency's folder")};
    }
  }
  return Unit{};
}
}  // namespace

std::optional<fs::path> manifest_path(const fs::path& manifest_dir, const std::string& entry) {
  fs::path path(entry);
  if (path.is_absolute()) return path;
  fs::path normal = path.lexically_normal();
  // `a/../../x` normalises to `../x` and is refused, while `a/../x` normalises to `x` and passes.
  // An empty entry has no first part to read, hence the test before begin() is dereferenced.
  if (!normal.empty() && *normal.begin() == "..") return std::nullopt;
  // The normal form served only the test; the entry is joined as written, so `a/../x` gives
  // `manifest_dir/a/../x`.
  return manifest_dir / path;
}

Result<LinkInputs, CompileError> collect_link_section(const LinkSettings& link, const fs::path& manifest_dir,
                                                      const std::optional<std::string>& dependency) {
  LinkInputs out;
  out.libs = link.libs;
  out.pkg_config = link.pkg_config;
  out.flags = link.flags;
  auto objects = resolve_paths(link.objects, manifest_dir, "objects");
  if (!objects) return Err{std::move(objects).error()};
  out.objects = std::move(*objects);
  auto include = resolve_paths(link.include, manifest_dir, "include");
  if (!include) return Err{std::move(include).error()};
  out.include = std::move(*include);
  // This covers the root manifest as well, since each name later becomes an argument of
  // pkg-config.
  for (const std::string& package : out.pkg_config) {
    // A name that reads as an option would change what pkg-config does.
    if (package.empty() || package.front() == '-') {
      return Err{CompileError::message("vesk.toml in " + manifest_dir.string() + " names the pkg-config package `" +
                                       package + "`, which is not a package name.")};
    }
  }
  // Comes after the paths are resolved, because the folder checks expect them joined to
  // `manifest_dir`.
  if (dependency) {
    if (auto admitted = admit_dependency_inputs(out, manifest_dir, *dependency); !admitted) {
      return Err{std::move(admitted).error()};
    }
  }
  return out;
}

Result<LinkInputs, CompileError> manifest_link_inputs(const std::string& source,
                                                      const std::optional<std::string>& cache_dir) {
  LinkInputs result;
  std::optional<fs::path> root = find_project_root(source);
  if (!root) return result;
  auto manifest = read_manifest(*root);
  if (!manifest) return Err{CompileError::message(manifest.error())};
  // std::nullopt marks the root manifest, which skips the allow-list and the crate folder check.
  // Merging it first puts its entries ahead of those of the dependencies.
  if (auto merged = merge_manifest_inputs(result, *manifest, *root, std::nullopt, cache_dir); !merged) {
    return Err{std::move(merged).error()};
  }

  // Dependencies, each followed depth first by those it brings.
  for (const ReachedDependency& dep : reached_dependencies(*root, *manifest)) {
    // The order of these tests matters. A folder without a vesk.toml adds nothing and is passed
    // over before its manifest result can count as an error. A manifest that fails to read stops
    // the build even for a dependency that is not allowed, since what it asks for cannot be known.
    if (!file::is_file(dep.dir / "vesk.toml")) continue;
    if (!dep.manifest) return Err{CompileError::message(dep.manifest.error())};
    if (!asks_for_anything(dep.manifest.value())) continue;
    // Stops before the merge, which is where the dependency's crates would be built.
    if (!dep.allowed) {
      return Err{CompileError::message(
          "the dependency `" + dep.name + "` asks to link native code or build crates ([link] or [build] in " +
          (dep.dir / "vesk.toml").string() + "), which runs its tools on this machine.\n  To allow it, add \"" +
          dep.name + "\" to deps in the [link] section of " + (*root / "vesk.toml").string() + ".")};
    }
    if (auto merged = merge_manifest_inputs(result, dep.manifest.value(), dep.dir, dep.name, cache_dir); !merged) {
      return Err{std::move(merged).error()};
    }
  }
  return result;
}

Result<std::vector<std::string>, CompileError> manifest_pkg_config(const std::vector<std::string>& packages) {
  std::vector<std::string> tokens;
  // With no packages the tool is not run at all, so such a project builds without pkg-config
  // installed.
  if (packages.empty()) return tokens;
  // This first run separates a missing tool from an unknown package, which would otherwise look
  // alike at the first name.
  auto version = run_pkg_config({"--version"});
  if (!version || !version->status.success()) {
    return Err{CompileError::message("vesk.toml asks pkg-config about " + join(packages, ", ") +
                                     ", but pkg-config is not installed.\n               sudo apt install pkg-config")};
  }
  // One run per package lets the error name the one that failed. Tokens keep the order of the
  // packages, and a token that two packages give appears twice.
  for (const std::string& package : packages) {
    auto out = run_pkg_config({"--cflags", "--libs", package});
    if (!out) return Err{CompileError::message("pkg-config: " + out.error())};
    if (!out->status.success()) {
      return Err{CompileError::message("pkg-config does not know `" + package +
                                       "`, which vesk.toml says this needs.\n                   It is usually the "
                                       "-dev package: sudo apt install lib" +
                                       package + "-dev\n                   (pkg-config --list-all | grep " + package +
                                       " shows what is installed)")};
    }
    std::string text = utf8::lossy(out->out);
    size_t pos = 0;
    // Whitespace is the only separator: `-I/opt/foo -lfoo` and a newline give two tokens. The
    // casts keep bytes above 127 within the range std::isspace accepts.
    while (pos < text.size()) {
      while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
      size_t end = pos;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
      // After the trailing newline `pos` and `end` both stand at the end of the text; the test
      // keeps that from adding an empty token.
      if (end > pos) tokens.push_back(text.substr(pos, end - pos));
      pos = end;
    }
  }
  return tokens;
}

bool is_cpp_source(const fs::path& path) {
  std::string ext = path.extension().string();
  if (ext.empty() || !utf8::is_valid(ext)) return false;
  ext.erase(0, 1);
  // Case counts: `x.C` is C++, `x.c` is not.
  return ext == "C" || ext == "cc" || ext == "cpp" || ext == "cxx" || ext == "c++" || ext == "CPP";
}

Result<PreparedLinkInput, CompileError> prepare_link_input(const Toolchain& tools, const std::string& path,
                                                           const LinkSourceOptions& options) {
  std::error_code ec;
  // The error_code form of status does not throw, so a path that cannot be examined gets the same
  // message as one that is absent.
  if (!fs::exists(fs::status(path, ec)) || ec) return Err{CompileError::io("link: ficheiro não encontrado: " + path)};
  std::string ext = fs::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  // The false tells the caller that this is the user's own file, not one to remove after the link.
  if (ext == "o" || ext == "a" || ext == "so" || ext == "dylib") return PreparedLinkInput{path, false};
  bool compiled = ext == "c" || ext == "cc" || ext == "cpp" || ext == "cxx" || ext == "c++";
  // Not an error: for `notes.txt` the caller gets a result whose `object` is empty and must test
  // for that.
  if (!compiled) return PreparedLinkInput{};
  bool cpp = is_cpp_source(path);
  // The key takes in the toolchain, level, language and sanitizers that the compile below uses. A
  // new option that changes the object must enter the key too, or an object built with other
  // settings could be reused.
  std::string key = c_source_cache_key(tools, options.level, cpp, options.sanitize);
  auto object = cached_compile(path, key, options.cache_dir, options.verbose,
                               [&](const std::string& out, const std::optional<std::string>& depfile) {
                                 return compile_c_source(tools, path, out, options.level, cpp, options.sanitize,
                                                         options.verbose, depfile);
                               });
  if (!object) return Err{std::move(object).error()};
  return PreparedLinkInput{object->path, object->temporary};
}

}  // namespace vevez
