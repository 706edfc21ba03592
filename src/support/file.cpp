#include "support/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "support/fd.h"
#include "support/utf8.h"

namespace vevez::file {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// The one counter behind every temporary name of the process.
std::atomic<unsigned long> temp_counter{0};

// Writes all of text, going on after interrupted or partial writes.
Result<Unit, std::error_code> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err{last_error()};
    text.remove_prefix(static_cast<size_t>(n));
  }
  return Unit{};
}

// Follows symbolic links (dangling ones too) to the path that is really written.
std::filesystem::path final_target(std::filesystem::path path) {
  namespace fs = std::filesystem;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) break;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

enum FileErrorCode : int { kNotUtf8 = 1, kNotRegular, kTooLarge };

class FileErrors : public std::error_category {
 public:
  const char* name() const noexcept override { return "vevez.file"; }
  std::string message(int code) const override {
    switch (code) {
      case kNotRegular: return "not a regular file";
      case kTooLarge: return "file is larger than 1 GiB";
      default: return "stream did not contain valid UTF-8";
    }
  }
};

const FileErrors& file_errors() {
  static const FileErrors category;
  return category;
}

// A tag can be taken again this many times when its names are already there.
constexpr int kTempAttempts = 100;

}  // namespace

namespace {

Result<std::string, std::error_code> read_with(const std::string& path, int extra_flags) {
  // A path holding NUL would be cut there by open() and name another file.
  if (path.find('\0') != std::string::npos) return Err{std::make_error_code(std::errc::invalid_argument)};
  // Non-blocking, so that opening a fifo with no writer returns at once; the
  // file type is then checked on the open file itself, not on a name that could change.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extra_flags));
  if (fd.get() < 0) return Err{last_error()};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Err{last_error()};
  if (S_ISDIR(st.st_mode)) return Err{std::make_error_code(std::errc::is_a_directory)};
  if (!S_ISREG(st.st_mode)) return Err{not_regular()};
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxReadBytes) return Err{too_large()};
  std::string text;
  text.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err{last_error()};
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (text.size() + static_cast<size_t>(n) > kMaxReadBytes) return Err{too_large()};
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

Result<std::string, std::error_code> read(const std::string& path) { return read_with(path, 0); }

Result<std::string, std::error_code> read_no_follow(const std::string& path) { return read_with(path, O_NOFOLLOW); }

Result<Unit, std::error_code> write(const std::string& path, std::string_view text) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return Err{last_error()};
  if (auto written = write_all(fd.get(), text); !written) return written;
  if (!fd.close()) return Err{last_error()};
  return Unit{};
}

Result<Unit, std::error_code> create_new(const std::string& path, std::string_view text, mode_t mode) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.get() < 0) return Err{last_error()};
  auto written = write_all(fd.get(), text);
  if (written && !fd.close()) written = Err{last_error()};
  if (!written) ::unlink(path.c_str());
  return written;
}

std::error_code not_utf8() { return {kNotUtf8, file_errors()}; }
std::error_code not_regular() { return {kNotRegular, file_errors()}; }
std::error_code too_large() { return {kTooLarge, file_errors()}; }

std::string describe(const std::error_code& error, std::string_view path) {
  std::string out(path);
  out += ": ";
  out += error.message();
  return out;
}

Result<std::string, std::error_code> read_text(const std::filesystem::path& path) {
  auto text = read(path.native());
  if (text && !utf8::is_valid(*text)) return Err{not_utf8()};
  return text;
}

namespace {

// Writes every piece `produce` hands over; the first failure is kept and the
// pieces after it dropped.
Result<Unit, std::error_code> write_pieces(int fd, const std::function<void(const PieceWriter&)>& produce) {
  Result<Unit, std::error_code> status = Unit{};
  produce([&status, fd](std::string_view piece) {
    if (status) status = write_all(fd, piece);
    return static_cast<bool>(status);
  });
  return status;
}

Result<Unit, std::error_code> write_into_device(const std::filesystem::path& device,
                                                const std::function<void(const PieceWriter&)>& produce) {
  int raw = ::open(device.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (raw < 0) return Err{last_error()};
  Fd fd(raw);
  Result<Unit, std::error_code> status = write_pieces(fd.get(), produce);
  if (!fd.close() && status) status = Err{last_error()};
  return status;
}

}  // namespace

Result<Unit, std::error_code> replace(const std::filesystem::path& path, std::string_view contents) {
  return replace_by_pieces(path, [contents](const PieceWriter& write) { write(contents); });
}

namespace {

// A fresh file beside `target`, created exclusively (never through a link).
Result<std::pair<std::filesystem::path, int>, std::error_code> sibling_temp(const std::filesystem::path& target,
                                                                            mode_t mode) {
  std::string stem(1, '.');
  stem += target.filename().native();
  stem += ".tmp-";
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path temp = target.parent_path() / (stem + temp_tag());
    int raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (raw >= 0) return std::pair{std::move(temp), raw};
    if (errno != EEXIST || attempt + 1 >= kTempAttempts) return Err{last_error()};
  }
}

// Writes a fresh file beside `target` and renames it over the name, so the
// old file stays whole until the new one is complete. A regular file at the
// name gives its mode to the new one.
Result<Unit, std::error_code> rename_new_file_over(const std::filesystem::path& target,
                                                   const std::function<void(const PieceWriter&)>& produce) {
  auto made = sibling_temp(target, 0666);
  if (!made) return Err{made.error()};
  const std::filesystem::path temp = std::move(made->first);
  Fd fd(made->second);

  struct stat old_stat;
  if (::lstat(target.c_str(), &old_stat) == 0 && S_ISREG(old_stat.st_mode)) {
    (void)::fchmod(fd.get(), old_stat.st_mode & 07777);
  }
  Result<Unit, std::error_code> status = Unit{};
  try {
    status = write_pieces(fd.get(), produce);
  } catch (...) {
    // A producer that throws (out of memory) leaves no half-written file.
    ::unlink(temp.c_str());
    throw;
  }
  if (status && ::fsync(fd.get()) != 0) status = Err{last_error()};
  if (!fd.close() && status) status = Err{last_error()};
  if (status && ::rename(temp.c_str(), target.c_str()) != 0) status = Err{last_error()};
  if (!status) ::unlink(temp.c_str());
  return status;
}

// Writes the whole text into the file itself: it keeps its inode, so every
// hard link, its owner and its mode.
Result<Unit, std::error_code> write_in_place(const std::filesystem::path& target, std::string_view contents) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return Err{last_error()};
  if (auto written = write_all(fd.get(), contents); !written) return written;
  if (::fsync(fd.get()) != 0) return Err{last_error()};
  if (!fd.close()) return Err{last_error()};
  return Unit{};
}

}  // namespace

Result<Unit, std::error_code> replace_by_pieces(const std::filesystem::path& path,
                                                const std::function<void(const PieceWriter&)>& produce) {
  const std::filesystem::path target = final_target(path);
  // Only a regular file is replaced by renaming: renaming over a device node
  // (`-o /dev/null`) would put a plain file where the device was. A character
  // device takes the text written into it; anything else is refused.
  struct stat existing;
  if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    if (S_ISDIR(existing.st_mode)) return Err{std::make_error_code(std::errc::is_a_directory)};
    if (!S_ISCHR(existing.st_mode)) return Err{not_regular()};
    return write_into_device(target, produce);
  }
  return rename_new_file_over(target, produce);
}

Result<Unit, std::error_code> replace_unfollowed(const std::filesystem::path& path, std::string_view contents) {
  // Whatever name is there (a link, dangling or not, a file, a fifo) is
  // replaced by the rename; only a directory cannot be.
  struct stat existing;
  if (::lstat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return Err{std::make_error_code(std::errc::is_a_directory)};
  }
  return rename_new_file_over(path, [contents](const PieceWriter& write) { write(contents); });
}

Result<Unit, std::string> rewrite(const std::filesystem::path& path, std::string_view contents) {
  const std::filesystem::path target = final_target(path);
  struct stat old;
  if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
    auto replaced = replace(path, contents);
    if (!replaced) return Err{replaced.error().message()};
    return Unit{};
  }
  // A complete copy first, beside the file, with its mode and owner.
  auto made = sibling_temp(target, 0600);
  if (!made) return Err{made.error().message()};
  const std::filesystem::path temp = std::move(made->first);
  Fd fd(made->second);
  auto fail = [&](const std::error_code& ec) -> Result<Unit, std::string> {
    ::unlink(temp.c_str());
    return Err{ec.message()};
  };
  if (auto written = write_all(fd.get(), contents); !written) return fail(written.error());
  if (::fsync(fd.get()) != 0) return fail(last_error());
  (void)::fchmod(fd.get(), old.st_mode & 07777);
  struct stat made_stat;
  bool same_owner =
      ::fstat(fd.get(), &made_stat) == 0 && made_stat.st_uid == old.st_uid && made_stat.st_gid == old.st_gid;
  if (!same_owner) same_owner = ::fchown(fd.get(), old.st_uid, old.st_gid) == 0;
  if (!fd.close()) return fail(last_error());
  // A file with one name and an owner the copy could take is replaced whole.
  if (old.st_nlink == 1 && same_owner) {
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(last_error());
    return Unit{};
  }
  // Otherwise the file is written in place; should that fail half-way, the
  // complete text is still in the copy, which is then kept.
  if (auto written = write_in_place(target, contents); !written) {
    return Err{written.error().message() + " (the complete text is in " + temp.string() + ")"};
  }
  ::unlink(temp.c_str());
  return Unit{};
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool is_dir(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

std::string temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

std::string temp_tag() {
  return std::to_string(::getpid()) + "_" + std::to_string(temp_counter.fetch_add(1, std::memory_order_relaxed));
}

namespace {

std::string beside_name(const std::filesystem::path& target, std::string_view kind) {
  std::string name(1, '.');
  name += target.filename().native();
  name += kind;
  return name;
}

// Whether `name` is `stem` and a tag, and the process the tag names has ended.
bool is_stale(std::string_view name, std::string_view stem) {
  if (!name.starts_with(stem)) return false;
  std::string_view tag = name.substr(stem.size());
  size_t underscore = tag.find('_');
  if (underscore == 0 || underscore == std::string_view::npos || underscore + 1 == tag.size()) return false;
  long pid = 0;
  for (size_t i = 0; i < tag.size(); ++i) {
    if (i == underscore) continue;
    if (tag[i] < '0' || tag[i] > '9') return false;
    if (i < underscore) pid = pid * 10 + (tag[i] - '0');
    if (pid > 1 << 30) return false;
  }
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

Result<std::filesystem::path, std::error_code> make_dir_beside(const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  fs::path parent = target.parent_path();
  std::error_code ec;
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (ec) return Err{ec};
  std::string stem = beside_name(target, ".new-");
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    fs::path fresh = parent / (stem + temp_tag());
    if (::mkdir(fresh.c_str(), 0777) == 0) return fresh;
    if (errno != EEXIST) return Err{last_error()};
  }
  return Err{std::make_error_code(std::errc::file_exists)};
}

Result<Unit, std::error_code> replace_dir(const std::filesystem::path& fresh, const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return Err{last_error()};
    if (::rename(fresh.c_str(), target.c_str()) != 0) return Err{last_error()};
    return Unit{};
  }
  fs::path aside = target.parent_path() / (beside_name(target, ".old-") + temp_tag());
  if (::rename(target.c_str(), aside.c_str()) != 0) return Err{last_error()};
  if (::rename(fresh.c_str(), target.c_str()) != 0) {
    std::error_code failed = last_error();
    (void)::rename(aside.c_str(), target.c_str());
    return Err{failed};
  }
  // The new tree is in place; an old one that cannot be deleted now goes with
  // the next run's leftovers.
  std::error_code ignored;
  fs::remove_all(aside, ignored);
  return Unit{};
}

void remove_dir_leftovers(const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  fs::path parent = target.parent_path();
  std::error_code ec;
  fs::directory_iterator it(parent.empty() ? fs::path(".") : parent, ec);
  if (ec) return;
  std::string fresh = beside_name(target, ".new-"), old = beside_name(target, ".old-");
  std::vector<fs::path> stale;
  while (it != fs::directory_iterator()) {
    std::string name = it->path().filename().native();
    if (is_stale(name, fresh) || is_stale(name, old)) stale.push_back(it->path());
    it.increment(ec);
    if (ec) break;
  }
  for (const auto& path : stale) fs::remove_all(path, ec);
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
