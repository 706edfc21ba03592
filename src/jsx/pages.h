#pragma once
// The entry side of the dialect: the pages of an app directory, the
// printing of the emitter's warnings, and the translation of one `.vjsx`
// page into one program.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "jsx/app.h"
#include "support/result.h"

namespace vevez::jsx {

struct PageFile {
  std::string route;  // "/" for the app directory, else "/" + the relative directory
  std::string path;
  friend bool operator==(const PageFile&, const PageFile&) = default;
};

// Every file named exactly "page.vjsx" under the directory, "/" first and
// then in byte order of the routes. Directory links are followed, but each
// directory is walked once (by device and inode), so a link back up the
// tree ends the walk and no page is found twice. Never fails.
std::vector<PageFile> find_pages(const std::string& app_dir);

// "warning[{code}]: {text}\n  --> {label}\n" per warning, code W0300 for a
// text that carries none.
void print_warnings(std::ostream& err, std::string_view label, const std::vector<std::string>& warnings);

// The program of one page at "/" with the colours of the nearest manifest;
// dev mode when VESK_DEV is set (to valid text, the empty value included).
// Files are read bounded: regular files only, up to the reader's limit.
Result<AppProgram> translate_file(const std::string& path, std::string_view text, const std::string& out_dir);

// The reader of files on disk that translate_file and its callers use.
ReadFile disk_reader();

}  // namespace vevez::jsx
