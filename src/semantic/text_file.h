#pragma once
// Whole-file reads and replacements for the manifest services. Errors are the
// system's error text alone ("No such file or directory"); callers add context.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/result.h"

namespace vevez {

// The file's contents, which must be well-formed UTF-8.
Result<std::string> read_text_file(const std::filesystem::path& path);

// Writes `contents` to a fresh file in the same directory and renames it over
// `path`, so an interrupted write leaves the old file whole. A symbolic link
// at `path` keeps pointing at the replaced file; an existing file keeps its mode.
Status replace_file(const std::filesystem::path& path, std::string_view contents);

// Whether the path is a regular file (or a directory), links followed;
// file-system errors count as absence.
bool is_file(const std::filesystem::path& path);
bool is_dir(const std::filesystem::path& path);

}  // namespace vevez
