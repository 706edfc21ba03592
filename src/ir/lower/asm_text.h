#pragma once
// The three texts of an assembly function's inline-assembly instruction.

#include <string>
#include <vector>

namespace vevez::ir {

// Parameters become operand references ($0 is the result when there is one).
std::string asm_template(const std::string& body, const std::vector<std::string>& params, bool returns);
// The registers the body names or its instructions imply, in order, once each.
std::vector<std::string> asm_clobbers(const std::string& body);
std::string asm_constraints(size_t params, bool returns, const std::vector<std::string>& clobbers);

}  // namespace vevez::ir
