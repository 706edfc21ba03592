/*
 * Runs the install and remove commands, which both start from the project root found at or above
 * the current directory and end by writing the lock the resolver hands back. Install reads the old
 * lock before resolving, because a frozen run has to compare it with the new one. Remove takes the
 * names out of the manifest and deletes their trees first, so the new lock is worked out from the
 * shortened manifest. An error in an earlier step ends either command before the lock is written.
 */
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/color.h"
#include "cli/pkg/commands.h"
#include "cli/pkg/names.h"
#include "cli/pkg/print.h"
#include "cli/pkg/resolve.h"
#include "cli/spinner.h"
#include "project/lock.h"
#include "project/manifest.h"
#include "project/manifest_edit.h"
#include "support/file.h"

namespace vevez::pkg {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInstallUsage =
    "vevez install \u2014 bring deps/ and vesk.lock in line with vesk.toml\n\n"
    "  vevez install            resolve, vendor what is missing, write vesk.lock\n"
    "  vevez install --frozen   fail if the lockfile would change (for CI)\n";
constexpr std::string_view kRemoveUsage = "vevez remove <name>\u2026    Drop a dependency and its vendored tree\n";

// Compares whole words at any position, so `--frozen=yes` does not count as `--frozen`.
bool has_arg(const Args& args, std::initializer_list<std::string_view> words) {
  for (const auto& a : args) {
    for (auto w : words) {
      if (a == w) return true;
    }
  }
  return false;
}

Result<fs::path> current_dir() {
  // With an error_code, a failure such as a deleted working directory becomes an error result
  // instead of an exception.
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return err(ec.message());
  return cwd;
}

std::string removal_error(const fs::path& path, const std::error_code& error) {
  return "remove " + path.string() + ": " + error.message();
}

}  // namespace

Status pkg_install(const Args& args) {
  if (has_arg(args, {"--help", "-h"})) {
    print_out(std::string(kInstallUsage) + "\n");
    return ok_status();
  }
  bool frozen = has_arg(args, {"--frozen", "--frozen-lockfile"});
  auto cwd = current_dir();
  if (!cwd) return err(std::move(cwd).error());
  auto root = find_project_root(*cwd);
  if (!root) return err("no vesk.toml here or above this directory (run: vevez init)");
  auto existing = read_lock(*root);
  if (!existing) return err(std::move(existing).error());
  auto lock = resolve_dependencies(*root, frozen, false);
  if (!lock) return err(std::move(lock).error());
  if (frozen) {
    // `existing` is a result around an optional: a missing lock is no read error, and it matters
    // only to a frozen run.
    if (!*existing) return err("--frozen needs a vesk.lock, and there is none");
    // The copy is sorted, so the order of entries in the file on disk has no say in the
    // comparison.
    Lockfile before = **existing;
    before.sort();
    if (before != *lock) {
      return err(
          "vesk.lock is out of date with vesk.toml.\n  --frozen means it must already be right; run `vevez install` "
          "without it to update.");
    }
  }
  if (Status written = write_lock(*lock, *root); !written) return written;
  print_out(lock_summary(lock->packages));
  return ok_status();
}

Status pkg_remove(const Args& args) {
  if (args.empty() || args.front() == "--help" || args.front() == "-h") {
    print_out(kRemoveUsage);
    return ok_status();
  }
  auto cwd = current_dir();
  if (!cwd) return err(std::move(cwd).error());
  auto root = find_project_root(*cwd);
  if (!root) return err("no vesk.toml here or above this directory");
  // Every name is checked before anything is deleted.
  for (const auto& name : args) {
    if (Status usable = check_dependency_name(name); !usable) return usable;
  }
  std::string mark = paint(ansi::kRed, "-", use_color());
  for (const auto& name : args) {
    auto listed = remove_dependency(*root, name);
    if (!listed) return err(std::move(listed).error());
    fs::path tree = *root / "deps" / name;
    // A name the manifest did not list keeps whatever tree it has under deps/, and the loop goes
    // on.
    if (!*listed) {
      print_out("  " + name + " was not a dependency\n");
    } else if (file::is_dir(tree)) {
      Spinner spinner = Spinner::start("removing " + name);
      std::error_code ec;
      fs::remove_all(tree, ec);
      if (ec) {
        spinner.stop();
        return err(removal_error(tree, ec));
      }
      std::move(spinner).finish(mark, name);
    } else {
      print_out("  " + mark + " " + name + "\n");
    }
  }
  // One resolution after the whole loop covers all the names, so no lock is written for a
  // half-finished removal.
  auto lock = resolve_dependencies(*root, false, true);
  if (!lock) return err(std::move(lock).error());
  return write_lock(*lock, *root);
}

}  // namespace vevez::pkg
