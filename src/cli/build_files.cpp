#include "cli/build_files.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/file.h"

namespace vevez {

TempFiles::TempFiles(TempFiles&& other) noexcept : paths_(std::move(other.paths_)) { other.paths_.clear(); }

TempFiles& TempFiles::operator=(TempFiles&& other) noexcept {
  if (this != &other) {
    remove_all();
    paths_ = std::move(other.paths_);
    other.paths_.clear();
  }
  return *this;
}

TempFiles::~TempFiles() { remove_all(); }

void TempFiles::add(std::string path) { paths_.push_back(std::move(path)); }

std::vector<std::string> TempFiles::release() {
  std::vector<std::string> paths = std::move(paths_);
  paths_.clear();
  return paths;
}

void TempFiles::remove_all() {
  for (const auto& path : paths_) ::unlink(path.c_str());
  paths_.clear();
}

namespace {

// A name can be taken again this many times when someone else holds it.
constexpr int kStageAttempts = 100;

}  // namespace

Result<StagedOutput, std::error_code> StagedOutput::reserve(const std::string& target, mode_t mode) {
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty()) return Err{std::make_error_code(std::errc::is_a_directory)};
  for (int attempt = 0; attempt < kStageAttempts; ++attempt) {
    std::string staged = dir + "." + base + "." + file::temp_tag() + ".part";
    int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      ::close(fd);
      return StagedOutput(target, std::move(staged));
    }
    if (errno != EEXIST) return Err{std::error_code(errno, std::generic_category())};
  }
  return Err{std::make_error_code(std::errc::file_exists)};
}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : target_(std::move(other.target_)), staged_(std::move(other.staged_)), done_(other.done_) {
  other.done_ = true;
}

StagedOutput::~StagedOutput() {
  if (!done_) ::unlink(staged_.c_str());
}

Result<Unit, std::error_code> StagedOutput::commit() {
  // Renaming over a device node (`-o /dev/null`) would replace the device with
  // a plain file: a character device gets the bytes written into it instead,
  // and any other kind of file that is not a regular one is refused.
  struct stat target_stat;
  if (::stat(target_.c_str(), &target_stat) == 0 && !S_ISREG(target_stat.st_mode)) {
    if (S_ISDIR(target_stat.st_mode)) return Err{std::make_error_code(std::errc::is_a_directory)};
    if (!S_ISCHR(target_stat.st_mode)) return Err{file::not_regular()};
    auto bytes = file::read(staged_);
    if (!bytes) return Err{bytes.error()};
    if (auto written = file::replace(target_, *bytes); !written) return Err{written.error()};
    std::remove(staged_.c_str());
    done_ = true;
    return Unit{};
  }
  if (std::rename(staged_.c_str(), target_.c_str()) != 0) return Err{std::error_code(errno, std::generic_category())};
  done_ = true;
  return Unit{};
}

}  // namespace vevez
