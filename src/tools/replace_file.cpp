/*
 * Builds the new contents under a temporary name and makes the rename the last step, so any
 * earlier error leaves the target as it was. The order matters: links are resolved first because
 * the temporary name comes from the final target, and the mode is read before anything is created.
 * Once the temporary file exists, errors go through one cleanup path that closes and unlinks it.
 */
#include "tools/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "support/file.h"

namespace vevez {
namespace {

// Reads errno, so it has to run before another call can overwrite it; in fail(last_error()) the
// argument is evaluated before the cleanup calls.
std::error_code last_error() { return {errno, std::generic_category()}; }

constexpr int kAttempts = 100;

// The file a link points at, so the link itself survives the rename.
std::string resolve_links(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) != nullptr) return buf;
  return path;  // a new file: nothing to follow
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a" the part before the slash is empty, so the root is named outright.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Result<Unit, std::error_code> write_all(int fd, std::string_view text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err{last_error()};
    // A write may take fewer bytes than asked, so the next pass resumes after them.
    done += static_cast<size_t>(n);
  }
  return Unit{};
}

}  // namespace

Result<Unit, std::error_code> replace_file(const std::string& path, std::string_view text) {
  const std::string target = resolve_links(path);
  mode_t mode = 0;
  bool existed = false;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Err{std::make_error_code(std::errc::is_a_directory)};
    mode = st.st_mode & 07777;
    existed = true;
  }
  const std::string dir = directory_of(target);
  const std::string prefix = dir + "/." + base_of(target) + ".";

  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    temp = prefix + file::temp_tag() + ".tmp";
    // A new file gets what the umask allows; an existing one its own bits below.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, existed ? 0600 : 0666);
    // Only a name collision is retried, with a fresh tag each time.
    if (fd < 0 && errno != EEXIST) return Err{last_error()};
  }
  if (fd < 0) return Err{std::make_error_code(std::errc::file_exists)};

  const auto fail = [&](std::error_code e) -> Result<Unit, std::error_code> {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return Err{e};
  };
  if (auto w = write_all(fd, text); !w) return fail(w.error());
  if (existed && ::fchmod(fd, mode) != 0) return fail(last_error());
  // Flushed before the rename, so the name does not move to data still waiting to be written.
  if (::fsync(fd) != 0) return fail(last_error());
  const int closing = fd;
  // Cleared before closing, so fail does not close the same descriptor twice.
  fd = -1;
  if (::close(closing) != 0) return fail(last_error());
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(last_error());
  return Unit{};
}

}  // namespace vevez
