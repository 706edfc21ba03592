#pragma once
// Constant folding: operations on literal constants become assignments of
// their result, branches on a constant become jumps.

#include <cstdint>

#include "ir/body.h"

namespace vevez::opt {

struct FoldCounts {
  uint32_t insts = 0;
  uint32_t branches = 0;
};

FoldCounts const_fold(ir::Body& body);

}  // namespace vevez::opt
