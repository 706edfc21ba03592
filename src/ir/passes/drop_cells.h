#pragma once
// An optional scalar is the address of a cell holding its value. A variable
// owns its cell when every value stored into it is a cell of its own (made
// for the store, or a copy) or null, and its value is only read where it is
// held (tested against null, read through, copied): nothing else can point
// at the cell, so the variable releases it when emptied, replaced or left.
// Any other read (a call that may keep it, a store elsewhere, a return)
// leaves the cell unowned, as before.

#include "ir/body.h"

namespace vevez::ir::passes {

// Marks those variables and their cells with the drop kind Free. Returns
// how many variables now own their cells.
uint32_t own_optional_cells(Body& body);

}  // namespace vevez::ir::passes
