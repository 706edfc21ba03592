#pragma once
// Dead-drop removal: the Drop of a slot that never receives an owned value.

#include <cstdint>

#include "ir/body.h"

namespace vevez::opt {

// The number of Drop instructions removed.
uint32_t remove_dead_drops(ir::Body& body);

}  // namespace vevez::opt
