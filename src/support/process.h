#pragma once
// Running child programs: inherited or captured streams, waited for, with the
// wait status decoded.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/result.h"

namespace vevez::process {

struct Command {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH unless it holds a '/'
  std::optional<std::string> cwd;
  // Environment changes on top of the parent's: a value sets, nullopt removes.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  bool capture_stdout = false;
  bool capture_stderr = false;
  // Written to the child's standard input, which is then closed; otherwise inherited.
  std::optional<std::string> stdin_text;
  // Kill the child (SIGKILL) after this many milliseconds; 0 waits forever.
  int timeout_ms = 0;
};

struct ExitStatus {
  bool exited = true;  // false: ended by a signal, or neither exited nor signalled
  int code = 0;        // exit code when exited
  int signal = 0;      // signal number when ended by one; 0 when it neither exited nor was signalled
  bool success() const { return exited && code == 0; }
  bool signalled() const { return !exited && signal != 0; }
  // The raw status as waitpid reports it.
  static ExitStatus from_wait_status(int status);
};

struct Output {
  ExitStatus status;
  std::string out;  // captured standard output
  std::string err;  // captured standard error
  bool timed_out = false;
};

// Starts the command and waits for it. The error is a description of why the
// program could not be started ("No such file or directory").
Result<Output> run(const Command& command);

}  // namespace vevez::process
