#pragma once
// Copy propagation: uses of a scalar local that only copies a value read that
// value instead.

#include <cstdint>

#include "ir/body.h"

namespace vevez::opt {

// The number of instructions and terminators rewritten, self-copies removed and
// phis turned into assignments, over all sweeps.
uint32_t copy_prop(ir::Body& body);

}  // namespace vevez::opt
