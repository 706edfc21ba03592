#pragma once
// An optional scalar is the address of a cell holding its value. A variable
// owns its cell when every value stored into it is a cell of its own (made
// for the store, or a copy) or null, and its value is only read where it is
// held (tested against null, read through, copied): nothing else can point
// at the cell, so the variable releases it when emptied, replaced or left.
// Any other read (a call that may keep it, a store elsewhere, a return)
// leaves the cell unowned, as before; a call whose parameter only reads it
// while it runs leaves the variable its owner.

#include <cstdint>
#include <vector>

#include "ir/body.h"
#include "ir/passes/drop_temps.h"

namespace vevez::ir::passes {

// Marks those variables and their cells with the drop kind Free. Returns
// how many variables now own their cells.
uint32_t own_optional_cells(Body& body, const ModuleFacts& module);

// The positions of the parameters that hold an optional scalar's cell and
// are only read through, tested or copied: the callee keeps nothing of them,
// so the caller's cell stays its own (a sink one too).
std::vector<uint64_t> read_only_cell_params(const Body& body);

}  // namespace vevez::ir::passes
