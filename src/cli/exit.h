#pragma once
// How the driver ends: the status and report for a finished child program, an
// I/O error or a program that could not be started. Each of these ends the process.

#include <string>
#include <string_view>

#include "support/process.h"

namespace vevez {

struct SignalDescription {
  std::string_view name;  // "SIGSEGV", or "a signal" for numbers without a name of their own
  std::string_view text;
};
SignalDescription describe_signal(int signal);

// Exits with the child's exit code; for a signal n reports it and exits with
// 128 + n; with neither, reports that and exits with 1.
[[noreturn]] void exit_with_child_status(const process::ExitStatus& status);

// "error: I/O error: <text>", status 1.
[[noreturn]] void print_io_error(std::string_view error_text);

// "error: failed to run '<path>': <text>", status 1.
[[noreturn]] void print_run_failure(std::string_view program, std::string_view error_text);

}  // namespace vevez
