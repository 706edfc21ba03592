#pragma once
// The per-function half of the auto-drop pass, run after the module-wide
// settling of kinds: move-out nulling, releases before overwrites, releases
// of owned temporaries, releases at returns, then the generation checks.

#include "ir/body.h"
#include "ir/module.h"
#include "ir/passes/drop_temps.h"
#include "support/result.h"

namespace vevez::ir::passes {

// With verify set, the verifier checks the body after each step that changes
// it (the module, which may be null, for its module rules), and a broken rule
// ends the pass with an error that names the step.
Result<Unit> drop_function(Body& body, bool keep_aliased, const ModuleFacts& module, const Module* whole, bool verify);

}  // namespace vevez::ir::passes
