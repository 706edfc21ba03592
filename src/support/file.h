#pragma once
// Whole-file reads and writes, atomic replacement, and temporary files that
// cannot be redirected. Every failure is a std::error_code; its message() is
// the system's text alone ("No such file or directory"), and callers add the
// context.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/result.h"

namespace vevez::file {

Result<std::string, std::error_code> read(const std::string& path);
// The same for a file whose contents must be well-formed UTF-8; other bytes
// fail with not_utf8().
Result<std::string, std::error_code> read_text(const std::filesystem::path& path);
// "stream did not contain valid UTF-8".
std::error_code not_utf8();

// Creates or truncates path and writes text to it.
Result<Unit, std::error_code> write(const std::string& path, std::string_view text);

// Writes `contents` to a fresh file in the same directory and renames it over
// `path`, so an interrupted write leaves the old file whole. A symbolic link
// at `path` keeps pointing at the replaced file; an existing file keeps its mode.
// A character device at `path` (/dev/null) is written into, never renamed
// over; a directory, fifo or socket is refused (invalid_argument).
Result<Unit, std::error_code> replace(const std::filesystem::path& path, std::string_view contents);

// Whether the path is a regular file (or a directory), links followed;
// file-system errors count as absence.
bool is_file(const std::filesystem::path& path);
bool is_dir(const std::filesystem::path& path);

// TMPDIR when set and not empty, else /tmp.
std::string temp_dir();

// "<pid>_<n>", n from one process-wide atomic counter, so no two calls in a
// process share a tag. Every temporary name the driver makes takes one.
std::string temp_tag();

// Creates one empty file per suffix in temp_dir(), named prefix + tag + suffix
// with one fresh tag for all of them, and returns their paths in suffix order.
// Each is created exclusively (O_EXCL, no symlink followed, mode 0600): a name
// planted in the shared directory makes it take another tag rather than write
// through someone else's file or link.
Result<std::vector<std::string>, std::error_code> create_temp_files(std::string_view prefix,
                                                                      const std::vector<std::string>& suffixes);

}  // namespace vevez::file
