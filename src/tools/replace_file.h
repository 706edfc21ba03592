#pragma once
// Replacing a file's contents so that no reader, and no interrupted run, ever
// sees it half written.

#include <string>
#include <string_view>
#include <system_error>

#include "support/result.h"

namespace vevez {

// Writes text to a new file created exclusively beside path (same directory, so
// the rename stays on one file system), then renames it over path. An existing
// file keeps its permission bits; a link is followed, so the file it names is
// the one replaced and the link stays. On failure the temporary file is removed
// and path is untouched.
Result<Unit, std::error_code> replace_file(const std::string& path, std::string_view text);

}  // namespace vevez
