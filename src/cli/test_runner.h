#pragma once
// `vevez test`: builds each test file as a harness program, runs it and sums
// up the files that failed. A file passes when its harness builds, reports
// every test it holds and exits with status 0; what the harness prints is its own.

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

// What a harness wrote to its progress log (VESK_TEST_LOG): the last test
// that started, and whether it went on to report every test.
struct HarnessProgress {
  std::optional<std::string> last_started;
  bool finished = false;
};
HarnessProgress read_harness_progress(std::string_view log);

// The runner's report on a harness: "" when it exited after reporting every
// test; else the error line (its signal, or its status when it exited early)
// and the line naming the last test that started. Such a harness fails its
// file, whatever its status.
std::string harness_end_report(const process::ExitStatus& status, const HarnessProgress& progress);

// Runs the command: the arguments after `test`. Prints its own reports and
// gives the status the driver ends with: 0 all passed (or nothing to run),
// 1 a file failed, 2 a bad argument.
[[nodiscard]] int run_tests(const std::vector<std::string>& args);

}  // namespace vevez
