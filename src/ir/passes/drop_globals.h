#pragma once
// The earlier value of a string module variable, released when a new one
// replaces it.

#include "ir/module.h"

namespace vevez::ir::passes {

// Frees the old text before each store into a string module variable of this
// module alone, when every store puts a new text there and every read of it
// is used up by runtime calls that keep nothing, before any call that could
// replace it. Any other use keeps the old values (a leak, never a dangling
// read). Returns the number of releases placed.
uint32_t release_replaced_globals(Module& module);

}  // namespace vevez::ir::passes
