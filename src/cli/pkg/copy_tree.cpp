/*
 * Walks a package tree recursively and rebuilds it in a fresh directory, which takes the
 * destination's place when the whole walk has succeeded. `copy_dir` carries the path relative to
 * the package root, so source and copy are addressed by the same words. Entries that cannot be
 * carried over are reported and skipped, whereas a failed read or write ends the walk and discards
 * the fresh directory.
 */
#include "cli/pkg/copy_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "support/file.h"
#include "support/printable.h"

namespace vevez::pkg {
namespace {

namespace fs = std::filesystem;

bool is_inside(const fs::path& path, const fs::path& root) {
  // Components are compared, so `/p/ab` does not count as inside `/p/a`.
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

void left_out(const fs::path& relative, std::string_view why) {
  std::string line = "  left out " + printable(relative.string()) + ": " + std::string(why) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

struct Copy {
  // It must be canonical because resolved link targets are compared with it component by
  // component.
  fs::path source;  // canonical
  fs::path into;    // the fresh directory
};

Status copy_dir(const Copy& copy, const fs::path& relative) {
  fs::path from = relative.empty() ? copy.source : copy.source / relative;
  fs::path to = relative.empty() ? copy.into : copy.into / relative;
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return err("create " + to.string() + ": " + ec.message());
  fs::directory_iterator it(from, ec);
  if (ec) return err("read " + from.string() + ": " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return err(ec.message());
    std::string name = it->path().filename().string();
    // Matched by name alone at each depth, so `src/target` is left out as well, be it a file or a
    // directory.
    if (name == ".git" || name == ".vesk" || name == "target") continue;
    fs::path entry_relative = relative / name;
    fs::path entry = copy.source / entry_relative;
    struct stat st;
    // `lstat` describes the link itself; `stat` would report its target and the link branch would
    // not be reached.
    if (::lstat(entry.c_str(), &st) != 0) return err("read " + entry.string() + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) {
      fs::path target = fs::canonical(entry, ec);
      if (ec) {
        left_out(entry_relative, "a broken link");
        ec.clear();
        continue;
      }
      if (!is_inside(target, copy.source)) {
        left_out(entry_relative, "a link to outside the package");
        continue;
      }
      // The link is made again, pointing at the same place within the copy.
      fs::path text = target.lexically_relative(relative.empty() ? copy.source : copy.source / relative);
      // For the package `/p`, a link in `/p/a` to `/p/b/f` is written as `../b/f`. Absolute links
      // become relative this way; copied word for word they would lead back to the source. A chain
      // of links becomes one direct link, since the target was fully resolved.
      fs::create_symlink(text.empty() ? fs::path(".") : text, copy.into / entry_relative, ec);
      if (ec) return err("copy " + entry.string() + ": " + ec.message());
    } else if (S_ISDIR(st.st_mode)) {
      if (Status inner = copy_dir(copy, entry_relative); !inner) return inner;
    } else if (S_ISREG(st.st_mode)) {
      fs::copy_file(entry, copy.into / entry_relative, ec);
      if (ec) return err("copy " + entry.string() + ": " + ec.message());
    } else {
      left_out(entry_relative, "not a file or a directory");
    }
  }
  // An iterator that fails to advance becomes the end iterator, so the loop stops and the error is
  // seen here.
  if (ec) return err(ec.message());
  return ok_status();
}

}  // namespace

Status copy_package_tree(const fs::path& source, const fs::path& destination) {
  file::remove_dir_leftovers(destination);
  auto fresh = file::make_dir_beside(destination);
  if (!fresh) return err("create " + destination.string() + ": " + fresh.error().message());
  std::error_code ignored;
  Status copied = copy_dir(Copy{source, *fresh}, fs::path());
  if (copied) {
    if (auto placed = file::replace_dir(*fresh, destination); !placed) {
      copied = err("create " + destination.string() + ": " + placed.error().message());
    }
  }
  // A failed placement leads here too, so the half-made or unplaced copy does not stay beside the
  // destination.
  if (!copied) fs::remove_all(*fresh, ignored);
  return copied;
}

}  // namespace vevez::pkg
