#pragma once
// `vevez run`: starting the program that was just built.

#include <string>
#include <string_view>

namespace vevez {

// A bare file name runs from the current directory ("hello" gives "./hello"),
// never from a program found on the search path; other paths stay as they are.
std::string program_path_for_run(std::string_view built);

// Runs the program with no arguments and the driver's own streams, then ends
// the process with its status (128 + n for a signal n).
[[noreturn]] void run_built_program(std::string_view built, bool verbose);

}  // namespace vevez
