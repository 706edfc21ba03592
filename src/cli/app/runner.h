#pragma once
// Generated programs run through the driver's own `run` mode as a child:
// written under <root>/.vesk/build, run with the root as working directory,
// and removed again once the child has started.

#include <filesystem>
#include <string>
#include <string_view>

#include "cli/app/kit.h"
#include "support/result.h"

namespace vevez::app {

// The running driver's executable (/proc/self/exe).
Result<fs::path> own_executable();

// Writes <root>/.vesk/build/<name>.vesk, runs `vevez run` on it with standard
// input at end of file and both streams captured. Success is the captured
// standard output as printed; a failed child gives its trimmed standard
// output, or when that is empty its trimmed standard error.
Result<std::string> run_generated(const fs::path& root, std::string_view name, std::string_view source);
// run_generated with another driver in place of the running one.
Result<std::string> run_generated_by(const fs::path& driver, const fs::path& root, std::string_view name,
                                     std::string_view source);

// The same child with the terminal's streams: the program's lines reach the
// user as they are printed. Success is a child that exited with status 0;
// `failure` is the error text otherwise.
Status run_generated_inherited(const fs::path& root, std::string_view name, std::string_view source,
                               std::string_view failure);

}  // namespace vevez::app
