#pragma once
// Generation checks already proven: a check whose generation slot was captured
// or checked on every path to it, with nothing since that could free an object
// or replace the reference, becomes a Nop.

#include "ir/body.h"

namespace vevez::ir::passes {

// Rewrites the body in place; returns how many checks went.
uint32_t eliminate_redundant_gen_checks(Body& body);

}  // namespace vevez::ir::passes
