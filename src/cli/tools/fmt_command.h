#pragma once
// `vevez fmt`: formats each file and prints the result, or with `write`
// rewrites the file (mode, owner and hard links kept).

#include <cstdint>
#include <string>
#include <vector>

namespace vevez {

// Every file is tried; one that cannot be read or does not parse is reported
// on standard error and left untouched. Returns the exit status: 0 when every
// file was formatted, else 1. At most `error_limit` messages of a file that
// does not parse are shown (0: all).
int fmt_files(const std::vector<std::string>& files, bool write, bool verbose, uint32_t error_limit);

}  // namespace vevez
