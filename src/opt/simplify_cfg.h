#pragma once
// CFG clean-up: phi incomings of edges that no longer exist, and blocks the
// entry cannot reach. Blocks are never deleted: ids stay positions.

#include <cstdint>

#include "ir/body.h"

namespace vevez::opt {

// Keeps only the phi incomings of current predecessor edges; true when any went.
bool simplify_cfg(ir::Body& body);
// Empties every block the entry cannot reach; the number newly emptied.
uint32_t remove_unreachable_blocks(ir::Body& body);

}  // namespace vevez::opt
