#pragma once
// No command writes its output over one of its own inputs: `-o` naming the
// source, a header or a linked file would destroy it and report success.

#include <string>
#include <vector>

#include "support/result.h"

namespace vevez {

// The error when `output` is one of `inputs` (the same file, through links
// or hard links too); success otherwise, also when the output does not exist
// yet. The text names both paths.
Result<Unit> check_output_not_input(const std::string& output, const std::vector<std::string>& inputs);

}  // namespace vevez
