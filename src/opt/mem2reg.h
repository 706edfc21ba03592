#pragma once
// Promotion of stack slots: scalar slots whose address goes nowhere but into
// their own loads and stores become plain values joined by phis.

#include <cstdint>

#include "ir/body.h"

namespace vevez::opt {

// The number of slots promoted, slots never read nor written included.
uint32_t mem2reg(ir::Body& body);

}  // namespace vevez::opt
