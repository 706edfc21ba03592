#pragma once
// `vevez run`: starting the program that was just built.

#include <string>
#include <string_view>

namespace vevez {

// A bare file name runs from the current directory ("hello" gives "./hello"),
// never from a program found on the search path; other paths stay as they are.
std::string program_path_for_run(std::string_view built);

// Runs the program with no arguments and the driver's own streams and gives
// the status the driver ends with (128 + n for a signal n).
[[nodiscard]] int run_built_program(std::string_view built, bool verbose);

}  // namespace vevez
