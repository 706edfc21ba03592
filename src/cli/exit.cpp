/*
 * Turns the way a run ended into a line on stderr and the number to exit with. The printing
 * functions build their text first and hand it to report, which writes it and gives the status
 * back. A child that exited by itself skips that path, and its code is passed on with nothing
 * printed.
 */
#include "cli/exit.h"

#include <cstdio>

#include "cli/color.h"

namespace vevez {
namespace {

int report(const std::string& text, int status) {
  // Buffered stdout goes out first, so that earlier output lands ahead of the report when both
  // streams share a terminal.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  return status;
}

}  // namespace

SignalDescription describe_signal(int signal) {
  switch (signal) {
    case 2: return {"SIGINT", "interrupted"};
    case 4: return {"SIGILL", "illegal instruction"};
    case 6: return {"SIGABRT", "aborted — a runtime check failed, and it printed why above"};
    case 7: return {"SIGBUS", "bad memory access: misaligned or unmapped"};
    case 8: return {"SIGFPE", "arithmetic fault, such as dividing by zero"};
    case 9: return {"SIGKILL", "killed — often the system running out of memory"};
    case 11: return {"SIGSEGV", "segmentation fault: it read or wrote memory it does not own"};
    default: return {"a signal", "killed"};
  }
}

int report_child_status(const process::ExitStatus& status) {
  if (status.exited) return status.code;
  if (!status.signalled()) {
    return report(error_label() + ": the program ended without an exit code\n", 1);
  }
  SignalDescription d = describe_signal(status.signal);
  std::string text = error_label();
  text += ": the program was killed by ";
  text += d.name;
  text += " (";
  text += std::to_string(status.signal);
  text += "): ";
  text += d.text;
  text += '\n';
  // The shell convention for a death by signal: SIGSEGV, 11, gives 139.
  return report(text, 128 + status.signal);
}

int print_io_error(std::string_view error_text) {
  return report(error_label() + ": I/O error: " + std::string(error_text) + "\n", 1);
}

int print_run_failure(std::string_view program, std::string_view error_text) {
  return report(error_label() + ": failed to run '" + std::string(program) + "': " + std::string(error_text) + "\n", 1);
}

}  // namespace vevez
