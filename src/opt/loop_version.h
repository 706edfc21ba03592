#pragma once
// Loop versioning for bounds checks: a counted loop `i = init; i < bound;
// i + 1` whose body can change neither the arrays it indexes nor their
// lengths gets a guard before it that tests, once, whether every index
// `i + c` or `r + i + c` (r the same on every trip, as `row * n`) stays in
// range over the loop's whole range. When it does, a copy of the loop without
// those checks runs, reading the arrays the guard read (an `inout` array
// included) from there; otherwise the original loop runs with every check, so
// a failing program fails at the same index with the same message.

#include <cstdint>

#include "ir/body.h"
#include "ir/module.h"

namespace vevez::opt {

// The number of loops versioned. Only innermost loops are taken, each once.
// The module, when given, names the C math functions a loop may call.
uint32_t version_loops(ir::Body& body, const ir::Module* module = nullptr);

}  // namespace vevez::opt
