#include "support/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace vevez::file {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closing can report a failed delayed write, so writers check it.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::atomic<unsigned long> temp_counter{0};

// A tag can be taken again this many times when its names are already there.
constexpr int kTempAttempts = 100;

}  // namespace

Result<std::string, std::error_code> read(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Err{last_error()};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Err{last_error()};
  if (S_ISDIR(st.st_mode)) return Err{std::make_error_code(std::errc::is_a_directory)};
  std::string text;
  if (S_ISREG(st.st_mode) && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err{last_error()};
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

Result<Unit, std::error_code> write(const std::string& path, std::string_view text) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return Err{last_error()};
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err{last_error()};
    done += static_cast<size_t>(n);
  }
  if (!fd.close()) return Err{last_error()};
  return Unit{};
}

std::string temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

std::string temp_tag() {
  return std::to_string(::getpid()) + "_" + std::to_string(temp_counter.fetch_add(1, std::memory_order_relaxed));
}

Result<std::vector<std::string>, std::error_code> create_temp_files(std::string_view prefix,
                                                                      const std::vector<std::string>& suffixes) {
  std::string dir = temp_dir();
  if (dir.back() != '/') dir += '/';
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string tag = temp_tag();
    std::vector<std::string> made;
    bool taken = false;
    for (const auto& suffix : suffixes) {
      std::string path = dir;
      path += prefix;
      path += tag;
      path += suffix;
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        std::error_code e = last_error();
        for (const auto& p : made) ::unlink(p.c_str());
        if (e == std::errc::file_exists) {
          taken = true;
          break;
        }
        return Err{e};
      }
      ::close(fd);
      made.push_back(std::move(path));
    }
    if (!taken) return made;
  }
  return Err{std::make_error_code(std::errc::file_exists)};
}

}  // namespace vevez::file
