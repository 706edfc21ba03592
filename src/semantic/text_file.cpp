/*
 * Reads whole UTF-8 files and replaces files through a temporary sibling. A replacement resolves
 * links first, creates the temporary in the target's own directory so the rename stays within it,
 * copies the old mode, then writes, syncs, closes and renames. A failure in one of those last four
 * steps removes the temporary and leaves the old name alone.
 */
#include "semantic/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "support/file.h"
#include "support/utf8.h"

namespace vevez {
namespace {

namespace fs = std::filesystem;

// Numbers this process's temporary files.
std::atomic<unsigned> temp_counter{0};

std::string system_text(int error) { return std::system_category().message(error); }

// Follows symbolic links (dangling ones too) to the path that is really written.
fs::path final_target(fs::path path) {
  // The cap ends a cycle of links; the path reached by then is returned as it is.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) break;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    // A relative target counts from the link's directory: a/link holding ../b/f becomes a/../b/f.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

Status write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t n = ::write(fd, contents.data(), contents.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(system_text(errno));
    }
    contents.remove_prefix(static_cast<size_t>(n));
  }
  return ok_status();
}

}  // namespace

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

Result<std::string> read_text_file(const fs::path& path) {
  auto read = file::read(path.native());
  if (!read) return err(read.error().message());
  if (!utf8::is_valid(*read)) return err("stream did not contain valid UTF-8");
  return std::move(read).value();
}

Status replace_file(const fs::path& path, std::string_view contents) {
  fs::path target = final_target(path);
  fs::path dir = target.parent_path();
  std::string stem(1, '.');
  stem += target.filename().native();
  stem += ".tmp-";
  stem += std::to_string(::getpid());
  stem += '-';

  fs::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = dir / (stem + std::to_string(temp_counter.fetch_add(1)));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken is retried, with the next counter value; the 101st such failure is
    // returned.
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return err(system_text(errno));
  }

  Status status = ok_status();
  struct stat old_stat;
  if (::stat(target.c_str(), &old_stat) == 0 && S_ISREG(old_stat.st_mode)) {
    (void)::fchmod(fd, old_stat.st_mode & 07777);
  }
  status = write_all(fd, contents);
  // Synced before the rename, so the name does not move to data that has yet to reach the disk.
  if (status.ok() && ::fsync(fd) != 0) status = err(system_text(errno));
  // The descriptor is closed even after a failed write, but the earlier error is the one kept.
  if (::close(fd) != 0 && status.ok()) status = err(system_text(errno));
  if (status.ok() && ::rename(temp.c_str(), target.c_str()) != 0) status = err(system_text(errno));
  if (!status.ok()) ::unlink(temp.c_str());
  return status;
}

}  // namespace vevez
