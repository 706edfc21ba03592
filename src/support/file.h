#pragma once
// Whole-file reads and writes, and temporary files that cannot be redirected.

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/result.h"

namespace vevez::file {

Result<std::string, std::error_code> read(const std::string& path);
// Creates or truncates path and writes text to it.
Result<Unit, std::error_code> write(const std::string& path, std::string_view text);

// TMPDIR when set and not empty, else /tmp.
std::string temp_dir();

// "<pid>_<n>", n from one process-wide atomic counter, so no two calls in a
// process share a tag.
std::string temp_tag();

// Creates one empty file per suffix in temp_dir(), named prefix + tag + suffix
// with one fresh tag for all of them, and returns their paths in suffix order.
// Each is created exclusively (O_EXCL, no symlink followed, mode 0600): a name
// planted in the shared directory makes it take another tag rather than write
// through someone else's file or link.
Result<std::vector<std::string>, std::error_code> create_temp_files(std::string_view prefix,
                                                                      const std::vector<std::string>& suffixes);

}  // namespace vevez::file
