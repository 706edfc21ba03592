#pragma once
// The names a lambda or parallel loop body uses without defining them: the
// candidates for capture, in order of first use, each once.

#include <string>
#include <vector>

#include "parser/ast.h"

namespace vevez::ir {

std::vector<std::string> free_vars(const std::vector<Stmt>& body, const std::vector<std::string>& params);

}  // namespace vevez::ir
