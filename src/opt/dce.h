#pragma once
// Dead-code removal: side-effect-free instructions whose result nobody reads.

#include <cstdint>

#include "ir/body.h"

namespace vevez::opt {

// The number of instructions removed over all sweeps.
uint32_t dce(ir::Body& body);

}  // namespace vevez::opt
