#pragma once
// Scalar replacement of struct slots: a stack struct of scalar fields that is
// only reached through its field addresses becomes one slot per field.

#include "ir/body.h"
#include "ir/module.h"
#include "support/ordered_map.h"

namespace vevez::opt {

using StructTable = OrderedMap<ir::StructFields>;

// True when at least one slot was split.
bool sroa(ir::Body& body, const StructTable& structs);

}  // namespace vevez::opt
