/*
 * Runs the built program as a child process with a one-element argument list, and maps a failed
 * start or the child's status to the driver's exit code.
 */
#include "cli/run.h"

#include <cstdio>

#include "cli/color.h"
#include "cli/exit.h"
#include "support/process.h"

namespace vevez {

std::string program_path_for_run(std::string_view built) {
  if (built.find('/') == std::string_view::npos) return "./" + std::string(built);
  return std::string(built);
}

int run_built_program(std::string_view built, bool verbose) {
  if (verbose) {
    std::string line = paint_green("[vevez]") + " running: " + std::string(built) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  process::Command command;
  command.argv = {program_path_for_run(built)};
  // The driver's buffered output goes out first, so it appears before what the child writes to the
  // same streams.
  std::fflush(stdout);
  std::fflush(stderr);
  auto ran = process::run(command);
  if (!ran) return print_run_failure(command.argv[0], ran.error());
  return report_child_status(ran->status);
}

}  // namespace vevez
