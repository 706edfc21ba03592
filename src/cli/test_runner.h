#pragma once
// `vevez test`: builds each test file as a harness program, runs it and sums
// up the files that failed. A file passes when its harness builds and exits
// with status 0; what the harness prints is its own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"
#include "support/result.h"

namespace vevez {

struct TestArgs {
  std::optional<std::string> filter;  // the last --filter wins
  std::vector<std::string> files;     // every other argument, in order
};

// "--filter" takes the next argument; as the last argument it is the error
// "'--filter' requires a pattern". Anything else is a test file path.
Result<TestArgs> parse_test_args(const std::vector<std::string>& args);

// The entries of dir (one level) whose extension is exactly "vesk", sorted by
// path; empty when dir is not a directory. Unreadable entries are skipped.
std::vector<std::string> find_test_files(const std::filesystem::path& dir);

// Whether the path, read as text with invalid UTF-8 replaced, holds the pattern.
bool path_matches_filter(std::string_view path, std::string_view pattern);

// The file name of a test file's harness: "vesk_test_" and the file's stem,
// "t" standing in for a missing stem or one that is not valid UTF-8.
std::string harness_file_name(std::string_view test_path);

// The runner's report for a harness that did not exit: "" when it exited,
// else the error line naming its signal.
std::string harness_death_report(const process::ExitStatus& status);

// Runs the command: the arguments after `test`. Prints its own reports and
// gives the status the driver ends with: 0 all passed (or nothing to run),
// 1 a file failed, 2 a bad argument.
[[nodiscard]] int run_tests(const std::vector<std::string>& args);

}  // namespace vevez
