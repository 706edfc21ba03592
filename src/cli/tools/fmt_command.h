#pragma once
// `vevez fmt`: formats each file and prints the result, or with `write`
// replaces the file's contents.

#include <string>
#include <vector>

namespace vevez {

// Every file is tried; one that cannot be read or does not parse is reported
// on standard error and left untouched. Returns the exit status: 0 when every
// file was formatted, else 1.
int fmt_files(const std::vector<std::string>& files, bool write, bool verbose);

}  // namespace vevez
