#pragma once
// The releases of owned values. The lowering marks owners (a local's drop
// kind); this pass settles who owns what across calls and inserts the Drops:
// before an owned slot is overwritten, after the last use of an owned
// temporary that no variable holds, and at every return. Last, it removes the
// generation checks already proven.

#include <string>

#include "ir/module.h"
#include "ir/passes/drop_temps.h"
#include "support/result.h"

namespace vevez::ir::passes {

// Rewrites every function of the module in place. keep_aliased treats a
// struct reference copied into another variable as shared. An error is an
// internal fault found in the lowered module, located by function and block.
Result<Unit> auto_drop_with(Module& module, bool keep_aliased);
// Imported modules: keep-aliased off.
Result<Unit> auto_drop(Module& module);
// The same with what is known of the functions of imported modules (their
// results' drop kinds and sink parameters), so that callers release what
// those functions hand back. program_threads says that some module of the
// program starts threads (see starts_threads), which this module cannot see
// alone: its string module variables are then read and replaced under the
// runtime's lock. Returns the facts of this module's functions, which do not
// depend on program_threads.
Result<ModuleFacts> auto_drop_module(Module& module, bool keep_aliased, const ModuleFacts& imported,
                                     bool program_threads = false);

}  // namespace vevez::ir::passes
