#pragma once
// The small kit every make and db command shares: where the project lies,
// how the words after a command word are read, how a model name becomes a
// table name, how a quoted literal is unwrapped, and how a generated file is
// written without ever replacing one that exists. Nothing here exits; only
// write_new_file prints.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/result.h"

namespace vevez::app {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The nearest directory at or above the current one that holds vesk.toml,
// else the current directory itself; the system's text when the current
// directory cannot be read.
Result<fs::path> current_project_root();

// The first argument that is empty or does not begin with "-", skipping the
// value after "--from", "--model" and "--count".
std::optional<std::string> first_positional(const Args& args);
// The value of an option: the argument after `flag`, or the text after
// "<flag>=". The first match decides.
std::optional<std::string> flag_value(const Args& args, std::string_view flag);
// The letters of every single-dash argument, joined ("-mc", "-p" give "mcp").
std::string short_flags(const Args& args);
bool list_contains(const Args& list, std::string_view text);

// An argument list split at top-level commas into trimmed pieces; quoted text
// and bracket depth keep their commas.
std::vector<std::string> split_args(std::string_view text);

// ASCII letters, digits and "_", not empty, not starting with a digit.
bool is_identifier(std::string_view text);
std::string plural_table(std::string_view word);
// Snake case (an "_" before every upper-case character but the first, each
// lower-cased), then plural: BlogPost gives blog_posts.
std::string table_name_for(std::string_view model);

// The text between the double quotes of a literal, as written.
std::optional<std::string> unquote_literal(std::string_view text);

// Creates `path` with `content` unless anything is there already (a link
// too, dangling or not): "already exists: <path>". Missing directories are
// made first. On success prints "<label> wrote <path below root>".
Status write_new_file(const fs::path& path, std::string_view content, std::string_view label, const fs::path& root);

// `path` without the `root` prefix when it lies below it (compared by
// components, lexically), else `path` unchanged.
fs::path relative_to_root(const fs::path& path, const fs::path& root);
// The path a generated program under .vesk/build imports `file` by: relative
// to the root, without its extension, with forward slashes.
std::string build_import_path(const fs::path& root, const fs::path& file);
// Sorted by path components: inside one directory, by file name byte by byte.
void sort_paths(std::vector<fs::path>& paths);
// The files of `dir` whose extension is exactly ".vesk", sorted; none when
// `dir` is not a directory.
Result<std::vector<fs::path>> list_vesk_files(const fs::path& dir);
// A file's stem, empty when it is not valid UTF-8.
std::string stem_text(const fs::path& path);
// create_directories with the system's text as the error.
Status make_dirs(const fs::path& dir);
// The system's text for an error, unchanged.
std::string os_text(const std::error_code& error);

// Results of the commands go to standard output, flushed at once, so they
// keep their order with what a child process writes to the same stream.
void print_out(std::string_view text);

}  // namespace vevez::app
