#pragma once
// Whole-file reads and writes, atomic replacement, and temporary files that
// cannot be redirected. Every failure is a std::error_code; its message() is
// the system's text alone ("No such file or directory"), and callers add the
// context.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/result.h"

namespace vevez::file {

// No file the driver reads is anywhere near this size; a larger one (a sparse
// file, a runaway generator) is refused before any of it is read.
inline constexpr uint64_t kMaxReadBytes = uint64_t{1} << 30;

// Reads a regular file (links followed) whole. Anything else fails without
// blocking or reading: a directory with is_a_directory, a fifo, device or
// socket with not_regular(), a file above kMaxReadBytes with too_large().
Result<std::string, std::error_code> read(const std::string& path);
// The same for a file whose contents must be well-formed UTF-8; other bytes
// fail with not_utf8().
Result<std::string, std::error_code> read_text(const std::filesystem::path& path);
// read() of a path whose last component is not followed when it is a link:
// a link fails (ELOOP) instead of being read through.
Result<std::string, std::error_code> read_no_follow(const std::string& path);
// "stream did not contain valid UTF-8".
std::error_code not_utf8();
// "not a regular file".
std::error_code not_regular();
// "file is larger than 1 GiB".
std::error_code too_large();
// The error as shown to a user, naming the file: "<path>: <the system's
// text>" ("<path>: not a regular file").
std::string describe(const std::error_code& error, std::string_view path);

// Creates or truncates path and writes text to it.
Result<Unit, std::error_code> write(const std::string& path, std::string_view text);

// Creates path exclusively (O_EXCL|O_NOFOLLOW) with the mode given (before
// the umask) and writes text to it: anything already there, a dangling link
// included, fails with file_exists and is left alone. A failed write removes
// the file it made, so nothing half-written stays.
Result<Unit, std::error_code> create_new(const std::string& path, std::string_view text, mode_t mode);

// Writes `contents` to a fresh file in the same directory and renames it over
// `path`, so an interrupted write leaves the old file whole. A symbolic link
// at `path` keeps pointing at the replaced file; an existing file keeps its mode.
// A character device at `path` (/dev/null) is written into, never renamed
// over; a directory is refused (is_a_directory), a fifo or socket too
// (not_regular()).
Result<Unit, std::error_code> replace(const std::filesystem::path& path, std::string_view contents);

// replace() for a file edited in place (`fmt --write`): the file keeps its
// mode, owner and group, and one with several hard links, or whose owner the
// new file could not take, is written into itself, after a complete copy of
// the text beside it (kept, and named in the error, if that write fails).
Result<Unit, std::string> rewrite(const std::filesystem::path& path, std::string_view contents);

// replace() for a path in a directory that others can write to (the system's
// temporary directory): whatever is at `path` is itself replaced, so a link
// planted there is replaced, never written through, and its target is left
// untouched. A directory at `path` is refused (is_a_directory).
Result<Unit, std::error_code> replace_unfollowed(const std::filesystem::path& path, std::string_view contents);

// Appends one piece of a file being written; false once a write has failed
// (the later pieces are then dropped).
using PieceWriter = std::function<bool(std::string_view)>;
// replace() for contents made piece by piece, so a large file is never held
// whole: `produce` hands every piece to its writer in order. The file is
// renamed over `path` only when every piece was written.
Result<Unit, std::error_code> replace_by_pieces(const std::filesystem::path& path,
                                                const std::function<void(const PieceWriter&)>& produce);

// Whether two paths name one file (the same device and inode, links
// followed); false when either cannot be looked at.
bool same_file(const std::string& a, const std::string& b);

// Whether the path is a regular file (or a directory), links followed;
// file-system errors count as absence.
bool is_file(const std::filesystem::path& path);
bool is_dir(const std::filesystem::path& path);

// TMPDIR when set and not empty, else /tmp.
std::string temp_dir();

// "<pid>_<n>", n from one process-wide atomic counter, so no two calls in a
// process share a tag. Every temporary name the driver makes takes one.
std::string temp_tag();

// Replacing a whole directory: rename(2) cannot put a directory over a
// non-empty one, so the new tree is made beside the old one, the old one is
// renamed aside, the new one into place, and the old one deleted. The names
// beside `target` are ".<name>.new-<tag>" and ".<name>.old-<tag>".

// A fresh empty directory beside `target` (its parent is created first).
Result<std::filesystem::path, std::error_code> make_dir_beside(const std::filesystem::path& target);
// Puts `fresh` where `target` is. Whatever is at `target` (a directory, a
// link, which is replaced and not followed, or a file) is moved aside first
// and deleted once `fresh` is in place; when that fails it is put back.
Result<Unit, std::error_code> replace_dir(const std::filesystem::path& fresh, const std::filesystem::path& target);
// Deletes the directories an interrupted replacement left beside `target`,
// except those of a process that still runs.
void remove_dir_leftovers(const std::filesystem::path& target);

// Creates one empty file per suffix in temp_dir(), named prefix + tag + suffix
// with one fresh tag for all of them, and returns their paths in suffix order.
// Each is created exclusively (O_EXCL, no symlink followed, mode 0600): a name
// planted in the shared directory makes it take another tag rather than write
// through someone else's file or link.
Result<std::vector<std::string>, std::error_code> create_temp_files(std::string_view prefix,
                                                                    const std::vector<std::string>& suffixes);

}  // namespace vevez::file
