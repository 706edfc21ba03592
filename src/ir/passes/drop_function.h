#pragma once
// The per-function half of the auto-drop pass, run after the module-wide
// settling of kinds: move-out nulling, releases before overwrites, releases
// of owned temporaries, releases at returns, then the generation checks.

#include "ir/body.h"
#include "ir/passes/drop_temps.h"

namespace vevez::ir::passes {

void drop_function(Body& body, bool keep_aliased, const ModuleFacts& module);

}  // namespace vevez::ir::passes
