#pragma once
// The earlier value of a string module variable, released when a new one
// replaces it.

#include "ir/module.h"

namespace vevez::ir::passes {

// Whether the module starts code that runs beside the rest: spawned tasks,
// threads or parallel loops.
bool starts_threads(const Module& module);

// Before the temporaries are released: a read of a string module variable
// that is not used up at once by runtime calls that keep nothing (one passed
// to a function of the program, read across such a call, kept or returned)
// reads a copy of its own instead, so that the variable alone owns its text.
// Reads of variables shared with other modules are always copied, those of
// the module's own only when the variable's texts will be freed. When the
// module or, as program_threads says, another module of the program starts
// threads, every read is a copy taken under the runtime's lock. Returns the
// number of copies placed.
uint32_t copy_held_global_reads(Module& module, bool program_threads);

// Frees the old text before each store into a string module variable, when
// every store of this module puts a new text there and every read of it is
// used up by runtime calls that keep nothing (copies included), before any
// call that could replace it. Where threads may run (the module's own or,
// as program_threads says, another module's) the store swaps the text under
// the runtime's lock and frees the old one. Any other use keeps the old
// values (a leak, never a dangling read). Returns the number of releases
// placed.
uint32_t release_replaced_globals(Module& module, bool program_threads);

}  // namespace vevez::ir::passes
