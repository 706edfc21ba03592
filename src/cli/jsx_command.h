#pragma once
// `vevez jsx`: one `.vjsx` page translated into a plain program, written
// next to it (or where -o says), and with --run compiled at -O1 and started.

#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace vevez {

// The status the driver ends with (the program's own after --run); the
// error is the message printed behind the error label, before the usage.
Result<int> jsx_command(const std::vector<std::string>& args);

// The input with its extension replaced by "vesk" (added when it has none);
// "{input}.gen.vesk" when that names the input itself.
std::string jsx_output_path(std::string_view input);

// The executable a --run builds: the output without its extension, or
// "{output}.bin" when that has none or would name the input or the output.
std::string jsx_executable_path(const std::string& input, const std::string& output);

}  // namespace vevez
