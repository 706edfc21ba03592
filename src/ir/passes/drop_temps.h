#pragma once
// Owned values that no variable holds: the result of one call that is only
// read by calls that borrow it (the inner string of `a + b + c`, a string
// passed straight on, an interpolation that is printed). Each is released
// right after its last use.

#include <vector>

#include "ir/body.h"

namespace vevez::ir::passes {

// owned_slots: the function's owned variable slots, which are released
// elsewhere. Returns how many drops were placed.
uint32_t drop_owned_temporaries(Body& body, const std::vector<LocalId>& owned_slots);

}  // namespace vevez::ir::passes
