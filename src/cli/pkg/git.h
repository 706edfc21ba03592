#pragma once
// The one way the package manager runs git: argv only (no shell), an empty
// standard input, both output streams captured.

#include <string>
#include <vector>

#include "support/result.h"

namespace vevez::pkg {

// Git's standard output, or "git {args} failed:\n{its standard error}". URL
// credentials in the message are masked. When the driver's standard input is
// not a terminal git may not prompt for a password: a URL that needs one
// fails at once instead of waiting for an answer no one can give.
Result<std::string> run_git(const std::vector<std::string>& args);
// The same with `input` on git's standard input, and git's standard output
// as the bytes it wrote (run_git replaces what is not UTF-8).
Result<std::string> run_git_bytes(const std::vector<std::string>& args, std::string input);

}  // namespace vevez::pkg
