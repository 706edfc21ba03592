#pragma once
// How the driver ends: the status and report for a finished child program, an
// I/O error or a program that could not be started. Each prints its report and
// returns the status for main to exit with.

#include <string>
#include <string_view>

#include "support/process.h"

namespace vevez {

struct SignalDescription {
  std::string_view name;  // "SIGSEGV", or "a signal" for numbers without a name of their own
  std::string_view text;
};
SignalDescription describe_signal(int signal);

// The child's exit code, silently; for a signal n reports it and gives
// 128 + n; with neither, reports that and gives 1.
[[nodiscard]] int report_child_status(const process::ExitStatus& status);

// "error: I/O error: <text>", status 1.
[[nodiscard]] int print_io_error(std::string_view error_text);

// "error: failed to run '<path>': <text>", status 1.
[[nodiscard]] int print_run_failure(std::string_view program, std::string_view error_text);

}  // namespace vevez
