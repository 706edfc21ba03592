/*
 * Creates projects and adds dependencies to them. `pkg_add` finds or creates the project, then
 * turns each source into a name and a `DepSpec` and writes it to the manifest at once; resolving
 * and locking follow when all sources are in. From the moment the root is known, an `AddUndo`
 * holds the manifest's earlier state, and later failures pass their message through `undo`. Local
 * directories take a detour through `vendor`, which copies them under deps/ and gives back the
 * name to record.
 */
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "cli/pkg/add_sources.h"
#include "cli/pkg/commands.h"
#include "cli/pkg/copy_tree.h"
#include "cli/pkg/names.h"
#include "cli/pkg/print.h"
#include "cli/pkg/resolve.h"
#include "project/lock.h"
#include "project/manifest.h"
#include "project/manifest_edit.h"
#include "support/file.h"
#include "support/lexical_path.h"
#include "support/utf8.h"
#include "support/white_space.h"

namespace vevez::pkg {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInitUsage = "vevez init [dir] \u2014 make a directory a project: vesk.toml and deps/\n";

// The package name a directory gives: its last component, else "app".
std::string name_of_dir(const fs::path& dir) {
  // A directory such as `/` has no usable last component, and a name that is not UTF-8 is refused
  // too; both give "app".
  auto name = last_component(dir);
  if (!name || !utf8::is_valid(*name)) return "app";
  return *name;
}

// What `add` puts back when it fails after the project root is known.
struct AddUndo {
  fs::path root;
  fs::path manifest;
  // True when this command wrote the manifest itself. It outranks `before`, which is filled in
  // that case as well: a manifest that did not exist earlier is removed, not restored.
  bool created = false;
  std::optional<std::string> before;  // the manifest's text before the first change

  // Puts the manifest back as it was and passes the message on.
  std::string undo(std::string message) const {
    // Errors while undoing are dropped, so the caller's message about the first failure is the one
    // that gets reported.
    std::error_code ignored;
    if (created) {
      fs::remove(manifest, ignored);
      fs::remove(root / "deps", ignored);  // only when empty
    } else if (before) {
      (void)file::replace(manifest, *before);
    }
    return message;
  }
};

bool is_inside(const fs::path& path, const fs::path& root) {
  // Compares whole path components, not characters: `/a/bc` is not inside `/a/b`, while `/a/b`
  // counts as inside itself. Both paths must be resolved beforehand, since `..` and links are not
  // interpreted here.
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

// Copies a local directory into deps/ (unless it is the copy already) and
// returns the dependency's name.
Result<std::string> vendor(const AddUndo& undo, std::string_view source) {
  fs::path given(std::string{source});
  fs::path path = given.is_absolute() ? given : undo.root / given;
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return err(undo.undo("cannot resolve " + path.string() + ": " + ec.message()));
  // The name taken from the source text is a fallback: `../my-lib/` gives `my-lib`, unless the
  // package's own manifest states a name.
  std::string name = package_name_from_url(source);
  if (file::is_file(real / "vesk.toml")) {
    auto manifest = read_manifest(real);
    if (!manifest) return err(undo.undo(std::move(manifest).error()));
    if (manifest->name) name = *manifest->name;
  }
  // The name becomes a path component under deps/ below, so it is checked before any path is built
  // from it.
  if (Status usable = check_dependency_name(name); !usable) return err(undo.undo(std::move(usable).error()));

  fs::path deps = undo.root / "deps";
  fs::path destination = deps / name;
  // The destination need not exist yet, hence the weak form. When it already resolves to the
  // source, as when adding `deps/foo` for a package named foo, copying would mean replacing a
  // directory with itself.
  fs::path real_destination = fs::weakly_canonical(destination, ec);
  if (!ec && real_destination == real) return name;  // it is the copy already
  fs::path real_deps = fs::weakly_canonical(deps, ec);
  // With the source `/w` and the project in `/w/app`, the copy would land inside the tree being
  // read, so the walk could meet its own output.
  if (!ec && is_inside(real_deps, real)) {
    return err(undo.undo(real.string() + " holds this project's deps/; it cannot be copied into it"));
  }
  // Checked before the copy, so a directory that is not a package leaves deps/NAME as it was.
  if (!file::is_file(lib_entry(real))) {
    return err(undo.undo(real.string() + " is not a Vesk package: expected src/lib.vesk in it"));
  }
  if (Status copied = copy_package_tree(real, destination); !copied) return err(undo.undo(std::move(copied).error()));
  print_out("  + " + name + "  (vendored from " + real.string() + ")\n");
  return name;
}

}  // namespace

Status pkg_init(const Args& args) {
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      print_out(kInitUsage);
      return ok_status();
    }
  }
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // Remembered separately because `ec` is used again below. An unknown current directory matters
  // just for a relative target; an absolute one still works.
  bool cwd_known = !ec;
  fs::path target = !args.empty() && (args[0].empty() || args[0].front() != '-') ? fs::path(args[0])
                    : cwd_known                                                  ? cwd
                                                                                 : fs::path(".");
  if (target.is_relative()) {
    if (!cwd_known) return err(ec.message());
    target = cwd / target;
  }
  // Creating deps/ also creates the target and its missing parents, so the directory is there when
  // the manifest is written into it.
  fs::create_directories(target / "deps", ec);
  if (ec) return err(ec.message());
  if (Status written = write_new_manifest(target, name_of_dir(target)); !written) return written;
  // Trailing slashes are dropped so that `/tmp/x/` is shown as `/tmp/x/vesk.toml`. The root keeps
  // its one slash and gets no second.
  std::string shown = target.string();
  while (shown.size() > 1 && shown.ends_with('/')) shown.pop_back();
  print_out("wrote " + shown + (shown == "/" ? "" : "/") + "vesk.toml\n");
  return ok_status();
}

Status pkg_add(const Args& args) {
  auto [flags, sources] = partition_flags(args);
  for (const auto& flag : flags) {
    if (flag == "--help" || flag == "-h") {
      print_out(add_usage() + "\n");
      return ok_status();
    }
  }
  if (sources.empty()) {
    print_out(add_usage() + "\n");
    return err("nothing to add");
  }
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return err(ec.message());

  AddUndo undo;
  if (auto root = find_project_root(cwd)) {
    undo.root = *root;
  } else {
    if (Status written = write_new_manifest(cwd, name_of_dir(cwd)); !written) return written;
    fs::create_directories(cwd / "deps", ec);
    if (ec) return err(ec.message());
    print_out("wrote vesk.toml\n");
    undo.root = cwd;
    undo.created = true;
  }
  undo.manifest = undo.root / "vesk.toml";
  // Read before the first `add_dependency`. If the read fails, `before` stays empty and `undo`
  // leaves a manifest that was there already untouched.
  if (auto text = file::read(undo.manifest.string())) undo.before = std::move(*text);

  for (const auto& raw : sources) {
    std::string_view source = trim_white_space(raw);
    // `classify_source` looks at the first character without checking, so an argument of nothing
    // but white space has to stop here.
    if (source.empty()) return err(undo.undo("empty dependency"));
    AddSource parsed = classify_source(source);
    std::string name;
    DepSpec spec;
    if (parsed.kind == AddSource::Kind::Local) {
      auto vendored = vendor(undo, parsed.text);
      // `vendor` has already run `undo` on its failures, so the error is passed on as it is.
      if (!vendored) return err(std::move(vendored).error());
      name = std::move(*vendored);
      spec = DepSpec{DepSpec::Path{"deps/" + name}};
    } else if (parsed.kind == AddSource::Kind::Git) {
      auto url = normalize_git_url(parsed.text);
      if (!url) return err(undo.undo(std::move(url).error()));
      name = package_name_from_url(parsed.text);
      spec = DepSpec{DepSpec::Git{std::move(*url), parsed.pin}};
    } else {
      std::string_view registry = parsed.text;
      while (registry.ends_with('/')) registry.remove_suffix(1);
      size_t slash = registry.rfind('/');
      // `owner/pkg/` loses its trailing slash first and is then named `pkg`; a name without a
      // slash is taken whole.
      name = std::string(slash == std::string_view::npos ? registry : registry.substr(slash + 1));
      spec = DepSpec{DepSpec::Registry{std::string(registry), parsed.pin}};
    }
    if (Status usable = check_dependency_name(name); !usable) return err(undo.undo(std::move(usable).error()));
    // Each source is in the manifest before the next one is looked at. A failure at the third
    // therefore has to take back the first two, which `undo` does by restoring the whole earlier
    // text.
    if (Status added = add_dependency(undo.root, name, spec); !added) return err(undo.undo(std::move(added).error()));
  }

  auto lock = resolve_dependencies(undo.root, false, false);
  // A dependency that cannot be resolved must not stay in the manifest, so this failure and a
  // failed lock write are undone too.
  if (!lock) return err(undo.undo(std::move(lock).error()));
  if (Status written = write_lock(*lock, undo.root); !written) return err(undo.undo(std::move(written).error()));
  print_out(lock_summary(lock->packages));
  return ok_status();
}

}  // namespace vevez::pkg
