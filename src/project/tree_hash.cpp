/*
 * Computes one digest for a directory tree in three steps: walk_package_files collects the regular
 * files, sort_tree_files puts them in a fixed order, and hash_tree_file feeds each one to a single
 * shared hasher. The sort must come before the hashing, since directory listings have no
 * guaranteed order and the digest depends on it. The recursive walk carries its state in a Walk,
 * whose on_path list stops link cycles. The first error returned by a step ends the whole hash.
 */
#include "project/tree_hash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "support/fd.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

std::string system_text(int error) { return std::strerror(error); }

std::string read_error(const fs::path& path, int error) { return "read " + path.string() + ": " + system_text(error); }

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// The canonical form of a path, links resolved; none for a broken link or a loop.
std::optional<std::string> resolved_path(const fs::path& path) {
  // With a null buffer realpath allocates the result itself, so it has to be released with free
  // once copied.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Both paths must be canonical, as this is a plain text comparison. The '/' test after the prefix
// keeps siblings out: with root "/a/b", "/a/b/c" is inside but "/a/bc" is not. A root of "/" needs
// its own case because no second '/' follows it.
bool inside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

struct Walk {
  std::string root;                              // canonical
  // Compared by device and inode, so a directory is recognised whatever path or link led to it.
  std::vector<std::pair<dev_t, ino_t>> on_path;  // the directories being walked, outermost first
  std::vector<TreeFile>& files;
};

Status walk(Walk& w, const fs::path& dir, const std::string& prefix) {
  std::unique_ptr<DIR, DirCloser> listing(::opendir(dir.c_str()));
  if (!listing) return err(read_error(dir, errno));
  for (;;) {
    // readdir returns null both at the end and on failure; clearing errno first is what tells the
    // two apart.
    errno = 0;
    dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      if (errno != 0) return err(system_text(errno));
      return ok_status();
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || name == ".git") continue;
    fs::path full = dir / std::string(name);
    std::string relative = prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);

    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // A link is followed only to somewhere inside the tree being hashed.
      auto target = resolved_path(full);
      // The stat call overwrites the link's own data with its target's, so the type tests below
      // treat the link as the file or directory it points to.
      if (!target || !inside(*target, w.root) || ::stat(full.c_str(), &st) != 0) continue;
    }
    if (S_ISDIR(st.st_mode)) {
      std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
      // Just the ancestors are checked. A link to a parent is skipped, while a directory reachable
      // by two separate paths is listed under both.
      if (std::find(w.on_path.begin(), w.on_path.end(), id) != w.on_path.end()) continue;
      w.on_path.push_back(id);
      Status inner = walk(w, full, relative);
      // Popped before the error check, so on_path matches the current depth on either outcome.
      w.on_path.pop_back();
      if (!inner) return inner;
    } else if (S_ISREG(st.st_mode)) {
      w.files.push_back(TreeFile{std::move(relative), std::move(full)});
    }
  }
}

std::vector<std::string_view> components(const std::string& path) {
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  for (;;) {
    size_t slash = rest.find('/');
    parts.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace

// The buffer must not be empty, since its size limits each read. An error can come after part of
// the record was hashed, so the hasher's state is of no use after a failure.
Status hash_tree_file(Sha256& hasher, const TreeFile& file, std::vector<char>& buffer) {
  // O_NONBLOCK keeps the open from waiting if the path has become a fifo since the walk; the fstat
  // check then rejects it.
  file::Fd fd(::open(file.full.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return err(read_error(file.full, errno));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return err(read_error(file.full, errno));
  if (!S_ISREG(st.st_mode)) return err("read " + file.full.string() + ": not a regular file");
  const auto size = static_cast<uint64_t>(st.st_size);

  hasher.update(file.relative);
  char record[9] = {0};
  // Byte 0 stays zero and ends the path; the size follows, highest byte first. A size of 258 puts
  // 1 in record[7] and 2 in record[8].
  for (int i = 0; i < 8; ++i) record[1 + i] = static_cast<char>(size >> (56 - 8 * i));
  hasher.update(std::string_view(record, sizeof record));

  auto changed = [&file] { return err("read " + file.full.string() + ": the file changed while it was hashed"); };
  uint64_t left = size;
  for (;;) {
    // One byte more than is left: a file that grew shows itself here.
    size_t want = static_cast<size_t>(std::min<uint64_t>(left + 1, buffer.size()));
    ssize_t n = ::read(fd.get(), buffer.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return err(read_error(file.full, errno));
    if (n == 0) break;
    if (static_cast<uint64_t>(n) > left) return changed();
    hasher.update(std::string_view(buffer.data(), static_cast<size_t>(n)));
    left -= static_cast<uint64_t>(n);
  }
  // The file ended before the length already hashed was reached, so it shrank.
  if (left != 0) return changed();
  return ok_status();
}

std::string integrity_text(const Sha256::Digest& digest) { return "sha256:" + to_hex(digest); }

std::string sha256_string(std::string_view bytes) { return "sha256:" + sha256_hex(bytes); }

std::string short_name_hash(std::string_view text) { return sha256_hex(text).substr(0, 12); }

Status walk_package_files(const fs::path& dir, std::vector<TreeFile>& files) {
  auto root = resolved_path(dir);
  struct stat st;
  if (!root || ::stat(dir.c_str(), &st) != 0) return err(read_error(dir, errno));
  // The root's own identity starts the list, so a link back to the root is not entered again.
  Walk w{*root, {{st.st_dev, st.st_ino}}, files};
  return walk(w, dir, "");
}

// Component order differs from plain text order: "a/b" sorts before "a-b" because "a" is a prefix
// of "a-b", although '-' is a lower byte than '/'.
void sort_tree_files(std::vector<TreeFile>& files) {
  std::vector<std::pair<std::vector<std::string_view>, size_t>> keys;
  keys.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) keys.emplace_back(components(files[i].relative), i);
  // The keys hold views into the files' relative paths, so sorting has to finish before the loop
  // below moves those strings away.
  std::sort(keys.begin(), keys.end());
  std::vector<TreeFile> sorted;
  sorted.reserve(files.size());
  for (auto& key : keys) sorted.push_back(std::move(files[key.second]));
  files = std::move(sorted);
}

Result<std::string> tree_hash(const fs::path& dir) {
  std::vector<TreeFile> files;
  if (Status walked = walk_package_files(dir, files); !walked) return err(std::move(walked).error());
  sort_tree_files(files);
  Sha256 hasher;
  std::vector<char> buffer(kTreeHashPiece);
  for (const auto& file : files) {
    if (Status hashed = hash_tree_file(hasher, file, buffer); !hashed) return err(std::move(hashed).error());
  }
  return integrity_text(hasher.finish());
}

}  // namespace vevez
