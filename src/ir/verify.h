#pragma once
// The IR verifier: checks the invariants every producer and pass must keep, so
// a broken body fails right after the step that broke it. Each problem is one
// line naming the body, the block label, the instruction position and the
// instruction's dump; at most a screenful is listed.
//
// Rules (each also stated where it is checked):
// - block k has id k and local k has id k; the counters equal the list sizes;
// - params, address-taken locals, inout/sink positions and span keys name what exists;
// - every local an instruction or terminator names exists;
// - an unnamed temporary (no name, is_var 0, not a parameter) is defined by at
//   most one instruction with that plain local as its dest, and is defined
//   somewhere when it is read; named locals and is_var slots may be written often;
// - a block whose terminator is Unreachable (still open) has no instructions and
//   no predecessor edges: the lowering leaves only such empty dead blocks, and a
//   pass that abandons a block empties it;
// - Jump, Branch and Switch targets and phi incoming blocks are blocks of the body;
// - phis stand before every other instruction of their block (Nops aside), with
//   one incoming per predecessor edge (same blocks, same counts);
// - a Void or Never body returns no value (a value of type Void is accepted:
//   the value of a void expression is Undef typed Void);
// - with a module: a GepField of a registered struct names one of its fields, and
//   the module's init_fn names one of its functions.

#include "ir/body.h"
#include "ir/module.h"
#include "support/result.h"

namespace vevez::ir {

struct VerifyOptions {
  // Branch conditions are I1. Off by default: the lowering may branch on a value
  // of another type, which the printer writes as it stands.
  bool branch_conditions_i1 = false;
  // Phi incomings match the predecessor edges. A pass that removes an edge leaves
  // stale incomings until phi pruning runs; turn this off in between.
  bool phi_incomings_match_preds = true;
};

// `module` may be null; the rules that need it are then skipped.
Result<Unit> verify_body(const Body& body, const Module* module = nullptr, const VerifyOptions& options = {});
// Every body, plus the module-level rules; problems of all bodies together.
Result<Unit> verify_module(const Module& module, const VerifyOptions& options = {});

}  // namespace vevez::ir
